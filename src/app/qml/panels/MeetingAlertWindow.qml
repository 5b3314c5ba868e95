// The meeting alert's window: frameless and transparent around the bar, its size the content's; the
// call-detected view or the calendar view by the pending alert's kind. It takes no keys.
import QtQuick
import Murmelvane

Window {
    id: root

    required property MeetingAlertModel model
    property alias content: holder

    title: "Meeting alert"
    color: "transparent"
    width: 440
    height: 64

    Item {
        id: holder

        readonly property bool calendar: root.model.kind === "calendar"

        anchors.fill: parent
        implicitWidth: calendar ? calendarView.implicitWidth : callView.implicitWidth
        implicitHeight: calendar ? calendarView.implicitHeight : callView.implicitHeight

        MeetingAlertView {
            id: callView

            visible: !holder.calendar
            anchors.fill: parent
            model: root.model
        }

        MissedMeetingAlertView {
            id: calendarView

            visible: holder.calendar
            anchors.fill: parent
            model: root.model
        }
    }
}
