// The floating alarm panel's window: frameless and transparent around the panel, its size the
// content's. Return presses the panel's "OK".
import QtQuick
import Murmelvane

Window {
    id: root

    required property RecordingAlarmPanelModel model
    property alias content: panel

    title: "Recording alarms"
    color: "transparent"
    width: 380
    height: 60

    RecordingAlarmPanelView {
        id: panel

        anchors.fill: parent
        model: root.model
        focus: true
    }
}
