// One switch of the Storage page's "After Recap" card: the symbol on a tile tinted while on, the
// title with an optional badge, the subtitle, and the switch. The switch shows what its model
// holds: a change that is not stored springs back.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Pane {
    id: root

    property string title
    property string subtitle
    property string systemImage
    property string badge
    property bool isOn
    property color tint: Style.green

    signal switched(bool on)

    padding: 10
    Accessible.ignored: true

    background: Rectangle {
        objectName: "rowFill"
        radius: Style.rowRadius
        color: Style.insetFill
        border.width: 1
        border.color: Style.cardStroke
    }

    RowLayout {
        anchors.fill: parent
        spacing: 10

        Rectangle {
            implicitWidth: 28
            implicitHeight: 28
            radius: Style.tileRadius
            color: root.isOn ? Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.10)
                             : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.05)

            SymbolIcon {
                anchors.centerIn: parent
                symbol: root.systemImage
                size: Style.symbolSize(15)
                color: root.isOn ? root.tint : Style.secondaryText
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            RowLayout {
                spacing: 6

                Text {
                    text: root.title
                    font: Style.footnoteSemibold
                    color: Style.primaryText
                    Accessible.ignored: true
                }

                Label {
                    objectName: "badge"
                    visible: root.badge.length > 0
                    text: root.badge
                    font: Style.caption2Font
                    color: Style.readable(root.tint)
                    leftPadding: 5
                    rightPadding: 5
                    topPadding: 2
                    bottomPadding: 2
                    Accessible.ignored: true

                    background: Rectangle {
                        radius: height / 2
                        color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.12)
                    }
                }
            }

            Text {
                Layout.fillWidth: true
                text: root.subtitle
                font: Style.captionFont
                color: Style.secondaryText
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        SchemeSwitch {
            id: toggle

            objectName: "switch"
            isOn: root.isOn
            Accessible.name: root.title
            onToggled: root.switched(checked)
        }
    }
}
