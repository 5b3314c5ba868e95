// A banner of the Automations page: the symbol on a tile of the banner's colour, the title over the
// detail, and what the banner carries at its end.
import QtQuick
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: root

    property color tint: Style.accent
    property string symbol
    property string title
    property string detail
    property real tileOpacity: 0.10
    property real fillOpacity: 0.045
    property real outlineOpacity: 0.14
    default property alias trailing: trailingSlot.data

    implicitHeight: row.implicitHeight + 20
    radius: Style.chipRadius
    color: Qt.rgba(tint.r, tint.g, tint.b, fillOpacity)
    border.width: 1
    border.color: Qt.rgba(tint.r, tint.g, tint.b, outlineOpacity)

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 28
            implicitHeight: 28
            radius: Style.tileRadius
            color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, root.tileOpacity)

            SymbolIcon {
                anchors.centerIn: parent
                symbol: root.symbol
                size: 15
                color: root.tint
            }
        }

        SettingsNoticeText {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            title: root.title
            detail: root.detail
        }

        Item {
            id: trailingSlot

            Layout.alignment: Qt.AlignTop
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }
}
