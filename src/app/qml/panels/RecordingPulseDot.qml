// The recorder bar's dot: red and breathing between full and 0.3 opacity (1.6 s a cycle) while it
// animates, orange and steady at 0.9 while paused.
import QtQuick
import Murmelvane

Item {
    id: root

    property bool isPaused: false
    property bool isAnimating: false
    readonly property color dotColor: isPaused ? Style.orange : Style.red

    implicitWidth: 8
    implicitHeight: 8
    Accessible.role: Accessible.Indicator
    Accessible.name: isPaused ? qsTr("Recording paused") : qsTr("Recording")

    SoftShadow {
        anchors.fill: dot
        cornerRadius: width / 2
        color: Qt.rgba(root.dotColor.r, root.dotColor.g, root.dotColor.b, 0.8)
        blur: 3
        opacity: dot.opacity
    }

    Rectangle {
        id: dot

        objectName: "dot"
        anchors.fill: parent
        radius: width / 2
        color: root.dotColor
        opacity: root.isPaused ? 0.9 : pulse.running ? pulse.opacityNow : 1

        // The breathing runs only while animating and not paused; stopping it ends at full opacity.
        SequentialAnimation {
            id: pulse

            property real opacityNow: 1

            running: root.isAnimating && !root.isPaused
            loops: Animation.Infinite
            onRunningChanged: if (!running) opacityNow = 1

            NumberAnimation {
                target: pulse
                property: "opacityNow"
                from: 1
                to: 0.3
                duration: 800
                easing.type: Easing.InOutQuad
            }
            NumberAnimation {
                target: pulse
                property: "opacityNow"
                from: 0.3
                to: 1
                duration: 800
                easing.type: Easing.InOutQuad
            }
        }
    }
}
