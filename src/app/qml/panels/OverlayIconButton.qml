// The floating panels' round 22-pixel icon button, drawn for their dark background. The role
// decides the colours ("active" in `roleColor`, "neutral", "destructive", "warning"); hovering
// changes them, the shadow and the scale. Its tooltip, always there, is also its accessible name;
// it shows in a window of its own below the panel, never over the panel's controls, and a press
// puts it away until the pointer leaves (PanelToolTip).
import QtQuick
import Murmelvane

FocusButton {
    id: root
    focusRadius: width / 2

    property string systemImage
    property string role: "neutral"
    property color roleColor: "white"
    property string help
    readonly property var look: Style.overlayIconButtonLook(role, hovered, roleColor)

    implicitWidth: 22
    implicitHeight: 22
    hoverEnabled: true
    scale: look.scale
    Behavior on scale {
        NumberAnimation {
            duration: Style.hoverDuration
            easing.type: Easing.InOutQuad
        }
    }

    readonly property alias tip: tip
    Accessible.name: help

    PanelToolTip {
        id: tip

        owner: root
        text: root.help
        hovered: root.hovered
    }

    background: Item {
        SoftShadow {
            anchors.fill: parent
            cornerRadius: width / 2
            color: root.look.shadow
            blur: root.look.shadowRadius
            offsetY: root.look.shadowY
        }

        Rectangle {
            objectName: "fill"
            anchors.fill: parent
            radius: width / 2
            color: root.look.fill
            border.width: 1
            border.color: root.look.outline
            Behavior on color {
                ColorAnimation {
                    duration: Style.hoverDuration
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }

    contentItem: Item {
        SymbolIcon {
            objectName: "glyph"
            anchors.centerIn: parent
            symbol: root.systemImage
            size: Style.symbolSize(9)
            color: root.look.glyph
        }
    }
}
