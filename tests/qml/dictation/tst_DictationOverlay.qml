// The dictation strip in each state: the waveform, the elapsed time and "Done" while recording; a
// title, the detail, the spinner and the "first load" capsule while the model loads, transcribes or
// pastes; and the error.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneUiTest
import MurmelvaneTestViews

Item {
    id: root
    width: 700
    height: 200

    ViewTestCase {
        id: testCase
        name: "DictationOverlay"
        when: windowShown

        Component {
            id: strip
            DictationOverlayView {}
        }

        function test_theStripInEachState() {
            const preview = UiTest.create("PanelViewsPreview")
            const model = preview.dictationModel()
            preview.setDictation("recording", "", false, -1)
            const view = createTemporaryObject(strip, root, { model: model })
            waitForRendering(view)
            verify(findChild(view, "recordingLayout").visible)
            verify(view.implicitWidth >= 520 + 25)
            compare(findChild(view, "waveform").Accessible.name, "Dictation audio waveform")
            compare(findChild(view, "elapsed").text, "0:00")
            compare(findChild(view, "done").title, "Done")
            for (let i = 0; i < 30; ++i)
                preview.meter(0.2 + (i % 7) * 0.1, 0.4 + (i % 5) * 0.1)
            waitForRendering(view)
            UiTest.shoot(view, "DictationOverlay", "recording")
            mouseClick(findChild(view, "done"))
            compare(preview.answers, ["done"])

            preview.setDictation("loadingModel", "", true, -1)
            waitForRendering(view)
            verify(findChild(view, "statusLayout").visible)
            compare(findChild(view, "statusTitle").text, "Loading Whisper")
            compare(findChild(view, "detail").text, "Preparing Large V3 Turbo. First load can take a bit.")
            verify(findChild(view, "firstLoad").visible)
            verify(findChild(view, "spinner").visible)
            UiTest.shoot(view, "DictationOverlay", "loading")

            preview.setDictation("transcribing", "", false, 3)
            waitForRendering(view)
            compare(findChild(view, "statusTitle").text, "Transcribing")
            verify(!findChild(view, "firstLoad").visible)
            verify(findChild(view, "spinner").visible)
            UiTest.shoot(view, "DictationOverlay", "transcribing")

            preview.setDictation("pasting", "", false, 3)
            compare(findChild(view, "statusTitle").text, "Pasting")

            preview.setDictation("error", "The microphone could not be opened.", false, 3)
            waitForRendering(view)
            compare(findChild(view, "statusTitle").text, "Dictation failed")
            compare(findChild(view, "detail").text, "The microphone could not be opened.")
            verify(!findChild(view, "spinner").visible)
            UiTest.shoot(view, "DictationOverlay", "error")
        }
    }
}
