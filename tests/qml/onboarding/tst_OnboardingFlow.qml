// The welcome flow over its real model: the six pages in order with Next, Return and the left
// arrow, Back only after the first page, Done instead of Skip and Next on the last, the download
// button and the provider's check on their pages, the usage-data switch that stores at once, and
// the page the flow was on kept when the view is made again.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 640
    height: 480

    ViewTestCase {
        id: testCase
        name: "OnboardingFlow"
        when: windowShown

        Component {
            id: flowComponent
            OnboardingFlowView {}
        }

        function makeFlow(flow) {
            const model = flow ?? UiTest.create("OnboardingFlowModel")
            verify(model, "the model is made")
            const view = createTemporaryObject(flowComponent, root, { flow: model })
            verify(view, "the view is made")
            waitForRendering(view)
            return view
        }

        function page(view) {
            return findChild(view, "currentPage").item
        }

        function title(view) {
            return findChild(page(view), "pageTitle").text
        }

        function test_stepsKeysAndFooter() {
            const view = makeFlow()
            view.forceActiveFocus()
            compare(title(view), "Murmelvane records your meetings and writes them up")
            compare(UiTest.accessibleRole(findChild(page(view), "pageTitle")), Accessible.Heading,
                    "a screen reader hears the title as a heading")
            verify(!findChild(view, "back").visible, "no Back on the first page")
            verify(findChild(view, "skip").visible)
            verify(!findChild(view, "done").visible)
            keyClick(Qt.Key_Left)
            compare(view.flow.step, 0, "the left arrow does nothing there")
            UiTest.shoot(view, "OnboardingFlow", "welcome")

            mouseClick(findChild(view, "next"))
            tryCompare(view.flow, "stepName", "permissions")
            tryVerify(() => title(view) === "Let Murmelvane hear the meeting")
            verify(findChild(view, "back").visible)
            compare(findChild(page(view), "microphoneAllow") !== null || findChild(page(view), "microphoneGranted") !== null
                    || findChild(page(view), "microphoneOpenSettings") !== null, true)
            UiTest.shoot(view, "OnboardingFlow", "permissions")

            keyClick(Qt.Key_Return)
            tryCompare(view.flow, "stepName", "transcription")
            tryVerify(() => title(view) === view.flow.transcriptionTitle)
            const download = findChild(page(view), "downloadModel")
            verify(download.visible, "the model is not downloaded in a fresh home")
            compare(download.text, "Download " + view.flow.recommendedModelName)
            verify(!findChild(page(view), "whisperError").visible)
            UiTest.shoot(view, "OnboardingFlow", "transcription")

            keyClick(Qt.Key_Left)
            tryCompare(view.flow, "stepName", "permissions")
            verify(!view.flow.isMovingForward)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Return)
            tryCompare(view.flow, "stepName", "recaps")
            tryVerify(() => title(view) === "Who writes your recaps")
            tryVerify(() => view.flow.selectedProvider !== "")
            const check = findChild(page(view), "checkProvider")
            tryVerify(() => check.text === "Check " + view.flow.providerDisplayName || check.text === "Checking...")
            verify(findChild(page(view), "chooseProvider").visible)
            verify(findChild(page(view), "privacyNote").text.indexOf("only as text") < 0,
                   "no claim that only text leaves the computer")
            UiTest.shoot(view, "OnboardingFlow", "recaps")

            keyClick(Qt.Key_Return)
            tryCompare(view.flow, "stepName", "improve")
            tryVerify(() => title(view) === "Help improve Murmelvane")
            const telemetry = findChild(page(view), "telemetrySwitch")
            verify(!telemetry.checked, "off on a fresh installation")
            telemetry.toggle()
            telemetry.toggled()
            compare(view.flow.anonymousTelemetryEnabled, true, "stored at once")
            UiTest.shoot(view, "OnboardingFlow", "improve")
            view.flow.anonymousTelemetryEnabled = false

            keyClick(Qt.Key_Return)
            tryCompare(view.flow, "stepName", "ready")
            tryVerify(() => title(view) === "You are ready to record")
            verify(findChild(view, "done").visible)
            verify(!findChild(view, "skip").visible)
            verify(!findChild(view, "next").visible)
            verify(findChild(page(view), "openSetup").visible)
            UiTest.shoot(view, "OnboardingFlow", "ready")

            // A view made again over the same flow opens where it was left.
            const again = makeFlow(view.flow)
            compare(title(again), "You are ready to record")
        }
    }
}
