// The header at the top of a settings page: the symbol on an accent tile, the title, and the
// subtitle cut after two lines.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Control {
    id: root

    property string title
    property string subtitle
    property string systemImage

    bottomPadding: 2

    contentItem: RowLayout {
        spacing: 11

        Item {
            objectName: "tile"
            implicitWidth: 32
            implicitHeight: 32

            Rectangle {
                anchors.fill: parent
                radius: Style.cardRadius
                color: Style.cardFill
            }

            Rectangle {
                objectName: "accentFill"
                anchors.fill: parent
                radius: Style.rowRadius
                color: Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.10)
                border.width: 1
                border.color: Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.14)
            }

            SymbolIcon {
                anchors.centerIn: parent
                symbol: root.systemImage
                size: Style.symbolSize(16)
                color: Style.accentText
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1

            Text {
                objectName: "title"
                Layout.fillWidth: true
                text: root.title
                font: Style.title3Semibold
                color: Style.primaryText
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Text {
                objectName: "subtitle"
                Layout.fillWidth: true
                text: root.subtitle
                font: Style.footnoteFont
                color: Style.secondaryText
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
