// A row of level bars over an AudioVisualizerModel: each bar stands on the common baseline and is
// scaled up from it; a move with the level springs, a return to rest eases out.
pragma ComponentBehavior: Bound

import QtQuick
import Murmelvane

Row {
    id: root

    required property AudioVisualizerModel model
    property color color: "white"

    spacing: model.barSpacing
    height: model.maxHeight
    Accessible.role: Accessible.Indicator
    Accessible.name: qsTr("Audio level")

    Component.onCompleted: model.shown()

    Repeater {
        model: root.model.barCount

        Item {
            id: bar

            required property int index
            readonly property real scaleNow: root.model.barScales[index] ?? 0

            objectName: "bar" + index
            width: root.model.barWidth
            height: root.model.maxHeight

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.height * bar.shownScale
                radius: root.model.cornerRadius
                color: root.color
            }

            // A move with the level overshoots a little, as a damped spring does; a return to rest
            // eases out.
            property real shownScale: scaleNow
            Behavior on shownScale {
                NumberAnimation {
                    duration: root.model.isResetting ? root.model.resetDuration : root.model.springDuration * 2
                    easing.type: root.model.isResetting ? Easing.OutQuad : Easing.OutBack
                    easing.overshoot: 1 - root.model.dampingFraction
                }
            }
        }
    }
}
