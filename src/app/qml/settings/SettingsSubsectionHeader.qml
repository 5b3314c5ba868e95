// The header of a section inside a settings page: the symbol on a small tile, the title, and the
// subtitle, which wraps freely.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Control {
    id: root

    property string title
    property string subtitle
    property string systemImage

    contentItem: RowLayout {
        spacing: 8

        Item {
            objectName: "tile"
            implicitWidth: 22
            implicitHeight: 22

            SettingsIconTileBackground {
                anchors.fill: parent
            }

            SettingsCardStroke {
                anchors.fill: parent
                radius: Style.controlRadius
            }

            SymbolIcon {
                anchors.centerIn: parent
                symbol: root.systemImage
                size: Style.symbolSize(12)
                color: Style.secondaryText
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1

            Text {
                objectName: "title"
                Layout.fillWidth: true
                text: root.title
                font: Style.subheadlineSemibold
                color: Style.primaryText
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Text {
                objectName: "subtitle"
                Layout.fillWidth: true
                text: root.subtitle
                font: Style.captionFont
                color: Style.secondaryText
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
