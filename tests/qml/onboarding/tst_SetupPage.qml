// The Setup page over its real model: the summary and its emblem follow the count of ready steps,
// each step card shows its badge, detail and buttons, the Whisper step's error line only when
// there is one, and the usage-data switch stores at once.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 760
    height: 900

    ViewTestCase {
        name: "SetupPage"
        when: windowShown

        Component {
            id: pageComponent
            Rectangle {
                id: background
                required property SetupModel model
                width: 720
                height: page.implicitHeight + 40
                color: Style.windowFill
                property alias page: page
                SetupPage {
                    id: page
                    x: 20
                    y: 20
                    width: 680
                    model: background.model
                }
            }
        }

        function test_cardsFollowTheModel() {
            const model = UiTest.create("SetupModel")
            verify(model)
            const view = createTemporaryObject(pageComponent, root, { model: model })
            waitForRendering(view)
            // The page's own checks (permissions, keys) answer while the test runs and may change
            // the summary: the view is compared with what the model says at each look, not with
            // what it said before the answers came.
            tryVerify(() => findChild(view, "summaryText").text === model.summaryText,
                      UiTest.patience(5000), "the summary follows the model")
            verify(model.summaryText.endsWith(" of 4 complete"))
            compare(findChild(view, "summaryEmblem").symbol, model.completedStepCount === 4 ? "checkmark.circle.fill" : "sparkles")
            verify(findChild(view, "welcomeTour").visible)

            const permissions = findChild(view, "permissionsStep")
            compare(findChild(permissions, "stepDetail").text, model.permissionsStepDetail)
            compare(findChild(permissions, "badge").text, model.isPermissionsStepReady ? "Ready" : "Needs setup")
            compare(findChild(view, "openPermissions").text, model.isPermissionsStepReady ? "Review" : "Open")

            const calendar = findChild(view, "calendarStep")
            compare(findChild(calendar, "stepDetail").text, model.calendarStepDetail)
            compare(findChild(view, "connectCalendar").visible, model.showsConnectButton)

            const whisper = findChild(view, "whisperStep")
            compare(findChild(whisper, "stepDetail").text, model.whisperStepDetail)
            compare(findChild(view, "setUpWhisper").text, model.isWhisperStepReady ? "Ready" : "Set Up")
            verify(!findChild(whisper, "stepError").visible, "no error before a setup")

            const recap = findChild(view, "recapStep")
            compare(findChild(recap, "stepTitle").text, model.recapStepTitle)
            compare(findChild(view, "verifyRecapProvider").text, "Verify")

            const telemetry = findChild(view, "telemetryCard")
            compare(findChild(telemetry, "badge").text, "Optional")
            const switchControl = findChild(view, "telemetrySwitch")
            verify(!switchControl.checked)
            mouseClick(switchControl)
            compare(model.anonymousTelemetryEnabled, true)
            UiTest.shoot(view, "SetupPage", "session")
            // The page's own checks (permissions, keys) may still be answering while the click is
            // delivered: the count is compared across a change with no events in between.
            const count = model.completedStepCount
            model.anonymousTelemetryEnabled = false
            compare(model.completedStepCount, count, "the switch is no step")
        }

        // In the dark scheme the usage-data switch's knob stands off its dark card, off and on.
        function test_theUsageDataSwitchIsReadableInTheDarkScheme() {
            const lightness = (color) => Qt.rgba(color.r, color.g, color.b, 1).hslLightness
            const model = UiTest.create("SetupModel")
            verify(model)
            model.anonymousTelemetryEnabled = false
            UiTest.setDark(true)
            tryVerify(() => Style.dark)
            const view = createTemporaryObject(pageComponent, root, { model: model })
            const switchControl = findChild(view, "telemetrySwitch")
            // The card is at the page's end, below the window: the page moves up to show it, again
            // at each look, as a check answering meanwhile may lay the page out anew.
            const showSwitch = () => {
                view.y = Math.min(0, view.y + root.height - 120 - switchControl.mapToItem(root, 0, 0).y)
            }
            waitForRendering(view)
            for (const on of [false, true]) {
                showSwitch()
                waitForRendering(view)
                if (on)
                    mouseClick(switchControl)
                compare(switchControl.checked, on)
                const indicator = switchControl.indicator
                let seen = ""
                const standsOff = () => {
                    showSwitch()
                    // The grab lays out what a check's answer changed before it draws: the points
                    // are placed after it, where the picture has the knob and the card.
                    const shot = grabImage(root)
                    // The knob is as tall as the indicator, at its start when off and its end when on.
                    const knobCentre = indicator.mapToItem(root, on ? indicator.width - indicator.height / 2 : indicator.height / 2,
                                                           indicator.height / 2)
                    // Inside the switch's padding, left of the indicator: the card.
                    const cardPoint = switchControl.mapToItem(root, 2, switchControl.height / 2)
                    if (Math.max(knobCentre.y, cardPoint.y) >= shot.height || Math.min(knobCentre.y, cardPoint.y) < 0) {
                        seen = "the switch at " + Math.round(cardPoint.y) + ", outside the window's " + shot.height
                        return false
                    }
                    const knob = lightness(shot.pixel(knobCentre.x, knobCentre.y))
                    const card = lightness(shot.pixel(cardPoint.x, cardPoint.y))
                    seen = "knob " + knob.toFixed(2) + " at " + Math.round(knobCentre.x) + "," + Math.round(knobCentre.y)
                           + ", card " + card.toFixed(2) + " at " + Math.round(cardPoint.x) + "," + Math.round(cardPoint.y)
                           + ", dark " + Style.dark + ", checked " + switchControl.checked
                    return Math.abs(knob - card) > 0.5
                }
                // Waited for here rather than by tryVerify, to say what was last seen if it fails.
                const deadline = Date.now() + UiTest.patience(10000)
                let stood = standsOff()
                while (!stood && Date.now() < deadline) {
                    wait(50)
                    stood = standsOff()
                }
                verify(stood, (on ? "on" : "off") + ": the knob stands off the card; last seen: " + seen)
            }
            UiTest.shoot(view, "SetupPage", "dark usage data on")
            model.anonymousTelemetryEnabled = false
            UiTest.restoreScheme()
            tryVerify(() => Style.dark === UiTest.startedDark())
        }
    }
}
