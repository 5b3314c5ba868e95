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
    radius: Style.rowRadius
    color: Style.insetFill

    Rectangle {
        anchors.fill: parent
        radius: Style.chipRadius
        color: "transparent"
        border.width: 1
        border.color: Style.cardStroke
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10
    }
}
