// The Automations page over its real model and the test engine's automation settings and folders:
// the banners and the contract, the copy button's label, the Expose summary, a typed default
// script reaching the folder rows, a relative path's warning, the empty run list, and the menus
// in either scheme.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 700
    height: 1800

    ViewTestCase {
        id: testCase
        name: "AutomationSettingsPage"
        when: windowShown

        Component {
            id: pageComponent
            Rectangle {
                id: background
                required property AutomationSettingsModel model
                width: 660
                height: page.implicitHeight + 40
                color: Style.windowFill
                property alias page: page
                AutomationSettingsPage {
                    id: page
                    x: 20
                    y: 20
                    width: 620
                    model: background.model
                }
            }
        }

        function makePage() {
            const model = UiTest.create("AutomationSettingsModel")
            verify(model, "the model is made")
            const view = createTemporaryObject(pageComponent, root, { model: model })
            verify(view, "the page is made")
            waitForRendering(view)
            return view
        }

        // The test engine's settings outlive a test: each starts from the defaults.
        function cleanup() {
            const view = makePage()
            view.model.defaultEditor.clear()
            view.model.isEnabled = false
        }

        function folderStatus(view) {
            const rows = findChild(view, "folderScriptsCard")
            return findChild(rows, "folderStatus").text
        }

        function test_theDefaultsAndTheCopyButton() {
            const view = makePage()
            compare(findChild(view, "expose").text, "Expose: recap, transcript, metadata")
            tryCompare(findChild(view, "noRuns"), "visible", true)
            verify(!findChild(view, "storageProblem").visible)
            compare(folderStatus(view), "Off until you set a default script or choose a custom script.")
            const copy = findChild(view, "copyPrompt")
            compare(copy.text, "Copy prompt")
            mouseClick(copy)
            compare(copy.text, "Copied")
            UiTest.shoot(view, "AutomationSettingsPage", "defaults")
        }

        // The Expose menu and a folder's script menu read in either scheme, also after a change
        // while open (their entries kept the light scheme's dark text on the dark menu).
        function test_menusFollowTheScheme() {
            const view = makePage()
            const expose = findChild(view, "exposeMenu")
            mouseClick(findChild(view, "expose"))
            tryVerify(() => expose.opened)
            compare(UiTest.schemeFaults(expose), "")
            UiTest.shoot(expose.contentItem, "AutomationSettingsPage", "expose-menu")
            expose.close()
            tryVerify(() => !expose.visible)

            // The timeout's list, the entry under the pointer too.
            const timeout = findChild(view, "timeout")
            mouseClick(timeout)
            tryVerify(() => timeout.popup.opened)
            timeout.forceActiveFocus()
            keyClick(Qt.Key_Down)
            tryVerify(() => timeout.highlightedIndex >= 0)
            compare(UiTest.schemeFaults(timeout.popup), "")
            timeout.popup.close()
            tryVerify(() => !timeout.popup.visible)

            const modeButton = findChild(findChild(view, "folderScriptsCard"), "folderMode")
            const mode = findChild(modeButton, "folderModeMenu")
            mouseClick(modeButton)
            tryVerify(() => mode.opened)
            compare(UiTest.schemeFaults(mode), "")
            UiTest.shoot(mode.contentItem, "AutomationSettingsPage", "folder-menu")
            mode.close()
            tryVerify(() => !mode.visible)
        }

        function test_aTypedScriptReachesTheFoldersAndARelativeOneOnlyWarns() {
            const view = makePage()
            const editor = findChild(view, "defaultScript")
            const field = findChild(editor, "pathField")
            field.forceActiveFocus()
            keyClick(Qt.Key_Slash)
            keyClick(Qt.Key_X)
            compare(view.model.defaultEditor.path, "/x")
            compare(folderStatus(view), "Uses the default script.")
            mouseClick(findChild(view, "automationsEnabled"))
            compare(folderStatus(view), "Runs: /x")
            tryCompare(findChild(editor, "warning"), "text", "Script file does not exist yet.")
            UiTest.shoot(view, "AutomationSettingsPage", "script")

            // The switch took the focus: back into the field, its text replaced by a relative path.
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_A)
            compare(field.text, "a")
            compare(findChild(editor, "warning").text,
                    "Use the script's full path, starting with / or ~. This text is not saved.")
            compare(view.model.defaultEditor.path, "/x")

            mouseClick(findChild(editor, "clear"))
            compare(view.model.defaultEditor.path, "")
            mouseClick(findChild(view, "automationsEnabled"))
            verify(!view.model.isEnabled)
        }
    }
}
