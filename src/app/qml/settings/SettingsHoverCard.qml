// A clickable settings card's hover look: hovered while enabled, it grows a little and casts an
// accent shadow. The card goes in as the content; what a click does is the card's own.
import QtQuick
import QtQuick.Controls
import Murmelvane

Control {
    id: root

    // The card's corner radius, for its shadow.
    property real cornerRadius: Style.cardRadius
    readonly property bool active: enabled && hovered
    default property alias content: root.contentItem

    hoverEnabled: true
    padding: 0
    scale: active ? 1.015 : 1
    Behavior on scale {
        NumberAnimation {
            duration: Style.hoverDuration
            easing.type: Easing.InOutQuad
        }
    }

    background: SoftShadow {
        objectName: "shadow"
        cornerRadius: root.cornerRadius
        color: root.active ? Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.16) : "transparent"
        blur: root.active ? 8 : 0
        offsetY: root.active ? 3 : 0
    }
}
