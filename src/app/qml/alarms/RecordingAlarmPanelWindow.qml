// The floating alarm panel's window: frameless and transparent around the panel, its size the
// content's. A screen reader hears it as a dialog as it comes and the panel's "OK" holds the keys:
// Return presses it, Escape puts the panel away.
import QtQuick
import Murmelvane

Window {
    id: root

    required property RecordingAlarmPanelModel model
    property alias content: panel

    // What a screen reader hears the window as (WindowAccessibility).
    readonly property int accessibleRole: Accessible.Dialog

    title: "Recording alarms"
    color: "transparent"
    width: 380
    height: 60

    RecordingAlarmPanelView {
        id: panel

        anchors.fill: parent
        model: root.model
    }

    Shortcut {
        sequence: "Escape"
        onActivated: root.model.dismiss()
    }
}
