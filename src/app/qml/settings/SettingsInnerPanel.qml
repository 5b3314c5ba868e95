// The inner panel of the Calendar and Cloud Sync pages: a row padded 10 points on the panel fill,
// outlined in a slightly larger rounded shape.
import QtQuick
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: root

    default property alias content: row.data

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 20
    radius: 8
    color: Style.dark ? Style.hex("#1D1D23") : Style.hex("#F4F4F6")

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.width: 1
        border.color: Style.dark ? Qt.rgba(1, 1, 1, 0.07) : Qt.rgba(0, 0, 0, 0.09)
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10
    }
}
