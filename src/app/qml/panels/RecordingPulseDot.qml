// The recorder bar's dot: red and breathing between full and 0.3 opacity (1.6 s a cycle) while it
// animates, orange and steady at 0.9 while paused.
// The breath is stepped, not animated: an endless animation makes the window draw every frame of
// every second for the whole recording, where four steps a cycle cost two or three frames a second.
import QtQuick
import Murmelvane

Item {
    id: root

    property bool isPaused: false
    property bool isAnimating: false
    readonly property color dotColor: isPaused ? Style.orange : Style.red
    // The opacities of one cycle, shown for `stepInterval` each.
    readonly property var breath: [1, 0.65, 0.3, 0.65]
    readonly property int stepInterval: 400
    readonly property bool isBreathing: isAnimating && !isPaused && visible
    property int step: 0

    implicitWidth: 8
    implicitHeight: 8
    // A picture of the state (Qt's indicator is heard as an unknown thing).
    Accessible.role: Accessible.Graphic
    Accessible.name: isPaused ? qsTr("Recording paused") : qsTr("Recording")

    // Stopping ends at full opacity.
    onIsBreathingChanged: step = 0

    Timer {
        objectName: "breathTimer"
        interval: root.stepInterval
        repeat: true
        running: root.isBreathing
        onTriggered: root.step = (root.step + 1) % root.breath.length
    }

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
        opacity: root.isPaused ? 0.9 : root.isBreathing ? root.breath[root.step] : 1
    }
}
