// A soft shadow or glow behind a rounded shape, drawn as translucent rounded rectangles growing
// outwards to the blur radius (the software renderer has no blur). Give it the shape's size.
pragma ComponentBehavior: Bound

import QtQuick

Item {
    id: root

    property color color: "transparent"
    property real blur: 0
    property real offsetX: 0
    property real offsetY: 0
    property real cornerRadius: 0
    readonly property int layers: 4

    Repeater {
        model: root.blur > 0 && root.color.a > 0 ? root.layers : 0

        Rectangle {
            required property int index
            readonly property real grow: root.blur * (index + 1) / root.layers

            x: root.offsetX - grow
            y: root.offsetY - grow
            width: root.width + 2 * grow
            height: root.height + 2 * grow
            radius: root.cornerRadius + grow
            color: root.color
            opacity: 1 / root.layers
        }
    }
}
