// One provider's tile on the AI page: its logo in its own colours, its title on one line
// (shrinking rather than wrapping), Codex's "Recommended" badge, and the selection's accent.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

SettingsHoverCard {
    id: root

    property string title
    property string image
    property string badge
    property bool selected: false

    signal chosen()

    cornerRadius: Style.largeTileRadius

    FocusButton {
        id: button
        focusRadius: Style.largeTileRadius

        objectName: "tile"
        implicitHeight: Math.max(70, implicitContentHeight + topPadding + bottomPadding)
        padding: 8
        hoverEnabled: true
        Accessible.name: root.title
        accessibleCheckable: true
        accessibleChecked: root.selected
        onClicked: root.chosen()

        background: Rectangle {
            radius: Style.largeTileRadius
            color: root.selected ? Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.15)
                                 : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.04)
            border.width: 1
            border.color: root.selected ? Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.55)
                                        : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.07)
        }

        contentItem: ColumnLayout {
            spacing: 5

            Item {
                Layout.fillHeight: true
            }

            Item {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 28
                implicitHeight: 28

                SoftShadow {
                    anchors.fill: parent
                    color: Style.alpha(Style.shade, 0.08)
                    blur: 3
                    offsetY: 1
                    cornerRadius: Style.controlRadius
                }

                SymbolIcon {
                    objectName: "logo"
                    anchors.fill: parent
                    symbol: root.image
                    size: 28
                    ownColors: true
                }
            }

            Text {
                objectName: "title"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: root.title
                font: Style.subheadlineSemibold
                color: root.selected ? Style.primaryText : Style.secondaryText
                maximumLineCount: 1
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.floor(Style.subheadlineSemibold.pixelSize * 0.82)
                Accessible.ignored: true
            }

            // Where the tile is narrower than the badge (a narrow window) a layout would squeeze the
            // pill under its text: the badge shrinks its text instead, and may reach into the tile's
            // padding, never past its edge.
            Item {
                Layout.fillWidth: true
                visible: root.badge.length > 0
                implicitHeight: childrenRect.height

                Label {
                    objectName: "badge"
                    // At most the tile's width but for a hairline each side: the text shrinks
                    // first, as the title's, and where it shrinks the pill's sides do too.
                    readonly property real room: button.width - 4
                    readonly property TextMetrics natural: TextMetrics {
                        font: Style.font(Style.captionFont.pixelSize, Font.DemiBold)
                        text: root.badge
                    }
                    readonly property real sidePadding: natural.advanceWidth + 12 <= room ? 6 : 3

                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, room)
                    text: root.badge
                    font: Style.font(Style.captionFont.pixelSize, Font.DemiBold)
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 7
                    color: Style.greenText
                    leftPadding: sidePadding
                    rightPadding: sidePadding
                    topPadding: 1
                    bottomPadding: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text

                    background: Rectangle {
                        radius: height / 2
                        color: Qt.rgba(Style.green.r, Style.green.g, Style.green.b, 0.12)
                    }
                }
            }

            Item {
                Layout.fillHeight: true
            }
        }
    }
}
