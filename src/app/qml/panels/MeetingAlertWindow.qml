// The meeting alert's window: frameless and transparent around the bar, its size the content's; the
// call-detected view or the calendar view by the pending alert's kind. It takes no keys.
import QtQuick
import Murmelvane

Window {
    id: root

    required property MeetingAlertModel model
    property alias content: loader

    title: "Meeting alert"
    color: "transparent"
    width: 440
    height: 64

    Loader {
        id: loader

        anchors.fill: parent
        sourceComponent: root.model.kind === "calendar" ? calendarView : callView
    }

    Component {
        id: callView

        MeetingAlertView {
            model: root.model
        }
    }

    Component {
        id: calendarView

        MissedMeetingAlertView {
            model: root.model
        }
    }
}
