// A chip of the detail pane's header: an icon and a short text on a capsule. A linked chip (the
// Drive status with a checked link) also shows an arrow, takes the accent colour under the
// pointer, and opens its link when clicked.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

FocusButton {
    id: chip
    focusRadius: height / 2

    required property string chipKey
    required property string label
    required property string symbol
    required property bool isAsset
    required property string help
    required property bool isLink

    readonly property bool lit: isLink && hovered
    readonly property color foreground: lit ? Style.accent : Style.secondaryText

    hoverEnabled: true
    enabled: true
    focusPolicy: isLink ? Qt.StrongFocus : Qt.NoFocus
    leftPadding: 7
    rightPadding: 7
    topPadding: 4
    bottomPadding: 4
    scale: lit ? 1.025 : 1
    accessibleRole: isLink ? Accessible.Link : Accessible.StaticText
    Accessible.name: label
    Accessible.description: help
    ToolTip.text: help
    ToolTip.visible: hovered && help.length > 0
    HoverHandler {
        cursorShape: chip.isLink ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    Behavior on scale {
        NumberAnimation {
            duration: Style.hoverDuration
            easing.type: Easing.InOutQuad
        }
    }

    background: Rectangle {
        radius: height / 2
        color: chip.isLink ? Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, chip.lit ? 0.13 : 0.055)
                           : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.045)
        border.width: chip.isLink ? 1 : 0
        border.color: Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, chip.lit ? 0.32 : 0.08)
    }

    contentItem: RowLayout {
        spacing: 5
        SymbolIcon {
            symbol: chip.symbol
            ownColors: chip.isAsset
            size: 11
            color: chip.foreground
        }
        Label {
            text: chip.label
            font: Style.captionFont
            color: Style.readable(chip.foreground)
            Accessible.ignored: true
        }
        SymbolIcon {
            visible: chip.isLink
            symbol: "arrow.up.right"
            size: 9
            color: chip.lit ? Style.accent : Qt.rgba(Style.secondaryText.r, Style.secondaryText.g, Style.secondaryText.b, 0.7)
        }
    }
}
