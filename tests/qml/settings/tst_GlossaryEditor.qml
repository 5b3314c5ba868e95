// The glossary editor over its real model and the glossary file of a home of its own: it reads
// the file when shown; typing shows "Saving..." and the text reaches the file once the pause is
// over ("Saved"); the term count follows the text ("1 term", "3 terms", comments and repeats not
// counted); the examples show only while the text is blank; "Reload" drops an edit not yet
// written; leaving the screen writes a pending edit at once. Screenshots light and dark.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 600
    height: 420

    ViewTestCase {
        id: testCase
        name: "GlossaryEditor"
        when: windowShown

        property var model: null

        Component {
            id: page
            Rectangle {
                property alias view: view
                width: 560
                height: 380
                color: Style.windowFill
                SettingsCard {
                    x: 20
                    y: 20
                    width: 520
                    GlossaryEditorView {
                        id: view
                        width: parent.width
                        model: testCase.model
                    }
                }
            }
        }

        function initTestCase() {
            model = UiTest.create("GlossaryEditorModel")
            verify(model)
        }

        function type(text) {
            for (const key of text)
                keyClick(key === "\n" ? Qt.Key_Return : key)
        }

        function test_1_blankShowsTheExamples() {
            const host = createTemporaryObject(page, root)
            tryVerify(() => model.didLoad)
            compare(findChild(host.view, "termCount").text, "0 terms")
            verify(findChild(host.view, "placeholder").visible)
            compare(findChild(host.view, "status").text, "Saved")
            verify(!findChild(host.view, "replace").visible)
            waitForRendering(host)
            UiTest.shoot(host, "GlossaryEditor", "empty")
        }

        function test_2_typingSavesAfterThePause() {
            const host = createTemporaryObject(page, root)
            tryVerify(() => model.didLoad)
            const editor = findChild(host.view, "editor")
            editor.forceActiveFocus()
            type("Acme AI")
            compare(findChild(host.view, "termCount").text, "1 term")
            verify(!findChild(host.view, "placeholder").visible)
            compare(findChild(host.view, "status").text, "Saving...")
            tryCompare(findChild(host.view, "status"), "text", "Saved", 5000)
            type("\n# people\nJordan Ellis\nacme ai\nGenUI")
            compare(findChild(host.view, "termCount").text, "3 terms")
            tryCompare(findChild(host.view, "status"), "text", "Saved", 5000)
            waitForRendering(host)
            UiTest.shoot(host, "GlossaryEditor", "terms")

            // An edit not yet written is dropped by "Reload".
            type("\nDropped")
            compare(findChild(host.view, "status").text, "Saving...")
            mouseClick(findChild(host.view, "reload"))
            tryVerify(() => model.text === "Acme AI\n# people\nJordan Ellis\nacme ai\nGenUI")
            compare(findChild(host.view, "status").text, "Saved")
            compare(findChild(host.view, "termCount").text, "3 terms")
        }

        function test_3_leavingWritesAtOnce() {
            let host = createTemporaryObject(page, root)
            tryVerify(() => model.didLoad)
            findChild(host.view, "editor").forceActiveFocus()
            keyClick(Qt.Key_End, Qt.ControlModifier)
            type("\nKept")
            compare(findChild(host.view, "status").text, "Saving...")
            // Off screen: written at once, and read back when it shows again.
            host.view.visible = false
            host.view.visible = true
            tryVerify(() => model.text.endsWith("Kept") && model.saveState === GlossaryEditorModel.Saved)
            compare(findChild(host.view, "termCount").text, "4 terms")
        }
    }
}
