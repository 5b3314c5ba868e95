// The meeting alert's two views over the real meeting alerts: the call-detected bar ("Meeting
// Detected", Ignore, Record), the calendar bar (context over the title, the dismiss and snooze
// buttons, Join, Record only when offered), the snooze button only where the alert can be snoozed,
// and the order in which an answer and the close reach the coordinator's side.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneUiTest
import MurmelvaneTestViews

Item {
    id: root
    width: 800
    height: 200

    ViewTestCase {
        id: testCase
        name: "MeetingAlertViews"
        when: windowShown

        Component {
            id: callView
            MeetingAlertView {}
        }
        Component {
            id: calendarView
            MissedMeetingAlertView {}
        }

        function test_theCallDetectedBar() {
            const preview = UiTest.create("PanelViewsPreview")
            const model = preview.meetingAlertModel()
            preview.showCallAlert()
            const view = createTemporaryObject(callView, root, { model: model })
            waitForRendering(view)
            compare(model.kind, "call")
            compare(view.width, model.panelWidth)
            verify(view.width >= 440)
            compare(findChild(view, "mainLine").text, "Meeting Detected")
            verify(!findChild(view, "headline").visible)
            compare(findChild(view, "mainLine").font.pixelSize, 12)
            compare(findChild(view, "ignore").Accessible.name, "Ignore")
            compare(findChild(view, "record").Accessible.name, "Record")
            // Heard as an alert once a screen reader is there, the card itself left out.
            compare(UiTest.accessibleRole(findChild(view, "alert")), Accessible.AlertMessage)
            compare(findChild(view, "alert").Accessible.name, "Meeting alert")
            verify(view.Accessible.ignored)
            UiTest.shoot(view, "MeetingAlert", "call")
            mouseClick(findChild(view, "record"))
            compare(preview.answers, ["record", "closed dismissed"])
            // One answer per alert.
            mouseClick(findChild(view, "ignore"))
            compare(preview.answers.length, 2)
        }

        function test_theCalendarBars() {
            const preview = UiTest.create("PanelViewsPreview")
            const model = preview.meetingAlertModel()
            preview.showCalendarAlert("Weekly sync with a title long enough to be cut at its end somewhere", false)
            const view = createTemporaryObject(calendarView, root, { model: model })
            waitForRendering(view)
            compare(findChild(view, "headline").text, "Meeting starting")
            compare(UiTest.accessibleRole(findChild(view, "alert")), Accessible.AlertMessage)
            verify(findChild(view, "headline").visible)
            verify(findChild(view, "mainLine").truncated || findChild(view, "mainLine").implicitWidth <= findChild(view, "mainLine").width)
            compare(findChild(view, "dismiss").title, "Skip meeting")
            verify(findChild(view, "snooze").visible)
            compare(findChild(view, "snooze").title, "Later")
            verify(!findChild(view, "record").visible)
            verify(findChild(view, "join").visible)
            // On a screen without a camera housing the buttons sit at the right end, 14 in.
            const join = findChild(view, "join")
            const right = join.mapToItem(view, join.width, 0).x
            fuzzyCompare(right, view.width - 14, 1)
            UiTest.shoot(view, "MeetingAlert", "starting")
            // Join closes the alert before the meeting opens.
            mouseClick(findChild(view, "join"))
            compare(preview.answers, ["closed dismissed", "joined weekly"])

            preview.showCalendarAlert("Design review", true)
            waitForRendering(view)
            compare(findChild(view, "headline").text, "Started. Not joined?")
            compare(findChild(view, "mainLine").text, "Design review")
            UiTest.shoot(view, "MeetingAlert", "under-way")
            mouseClick(findChild(view, "snooze"))
            compare(preview.answers.slice(2), ["snoozed weekly", "closed dismissed"])
        }

        function test_noSnoozeWithoutAnAction() {
            const preview = UiTest.create("PanelViewsPreview")
            const model = preview.meetingAlertModel()
            preview.showCallAlert()
            // The call alert cannot be snoozed: shown in the calendar view it offers no snooze.
            const view = createTemporaryObject(calendarView, root, { model: model })
            waitForRendering(view)
            verify(!findChild(view, "snooze").visible)
            verify(findChild(view, "record").visible)
        }
    }
}
