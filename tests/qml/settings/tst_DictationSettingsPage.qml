// The Dictation page over its real model and the test engine's dictation, Whisper service and
// shortcut watcher: the status card and the cards' texts, a shortcut captured from key presses
// (the button keeps the focus through the capture), a refused one with its message in place of the hint, Escape,
// Reset, the shortcut controls while dictation is switched off, and the mode bar, the start
// button and the sliders in light and dark.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 700
    height: 1600

    ViewTestCase {
        id: testCase
        name: "DictationSettingsPage"
        when: windowShown

        Component {
            id: pageComponent
            Rectangle {
                id: background
                required property DictationSettingsModel model
                required property GlossaryEditorModel glossary
                width: 660
                height: page.implicitHeight + 40
                color: Style.windowFill
                property alias page: page
                DictationSettingsPage {
                    id: page
                    x: 20
                    y: 20
                    width: 620
                    model: background.model
                    glossary: background.glossary
                }
            }
        }

        function makePage() {
            const model = UiTest.create("DictationSettingsModel")
            verify(model, "the model is made")
            const glossary = UiTest.create("GlossaryEditorModel")
            const view = createTemporaryObject(pageComponent, root, { model: model, glossary: glossary })
            verify(view, "the page is made")
            waitForRendering(view)
            return view
        }

        function cleanup() {
            const view = makePage()
            view.model.dictationEnabled = true
            view.model.resetShortcut()
        }

        function test_theCardsShowTheEnginesState() {
            const view = makePage()
            compare(findChild(view, "statusTitle").text, "Ready")
            compare(findChild(view, "primaryButton").text, "Start Dictation")
            compare(findChild(view, "shortcutText").text, "Alt+D")
            verify(!findChild(view, "resetShortcut").enabled, "the default shortcut needs no reset")
            verify(findChild(view, "usageText").text.indexOf("Alt+D") >= 0)
            verify(!findChild(view, "captureLine").visible)
            verify(findChild(view, "missingModelWarning").visible, "no model is downloaded here")
            compare(findChild(view, "WhisperDetail").text, "Download a Whisper model first")
            verify(!findChild(view, "level").visible)
            UiTest.shoot(view, "DictationSettingsPage", "ready")
        }

        function test_aShortcutIsCapturedFromTheKeysPressed() {
            const view = makePage()
            const change = findChild(view, "changeShortcut")
            mouseClick(change)
            compare(change.text, "Listening...")
            compare(change.Accessible.name, "Listening...")
            tryVerify(() => change.activeFocus, 2000, "the button keeps the keyboard")
            compare(findChild(view, "captureLine").text, "Press the new shortcut now. Escape cancels.")
            UiTest.shoot(view, "DictationSettingsPage", "listening")

            // Shift alone is refused: the reason replaces the hint and the capture goes on.
            keyClick(Qt.Key_K, Qt.ShiftModifier)
            compare(findChild(view, "captureLine").text, "Use at least Ctrl, Alt, or Super plus a key.")
            verify(view.model.captureLineIsError)
            compare(change.text, "Listening...")
            UiTest.shoot(view, "DictationSettingsPage", "refused")

            keyClick(Qt.Key_K, Qt.ControlModifier | Qt.AltModifier)
            compare(findChild(view, "shortcutText").text, "Ctrl+Alt+K")
            compare(change.text, "Change...")
            verify(change.activeFocus, "the keyboard is where it was")
            verify(!findChild(view, "captureLine").visible)
            verify(findChild(view, "resetShortcut").enabled)

            mouseClick(findChild(view, "resetShortcut"))
            compare(findChild(view, "shortcutText").text, "Alt+D")
        }

        function test_escapeCancelsAndLeavesTheShortcut() {
            const view = makePage()
            mouseClick(findChild(view, "changeShortcut"))
            tryVerify(() => findChild(view, "changeShortcut").activeFocus, 2000)
            keyClick(Qt.Key_Escape)
            compare(findChild(view, "changeShortcut").text, "Change...")
            compare(findChild(view, "shortcutText").text, "Alt+D")
            verify(!findChild(view, "captureLine").visible)
        }

        // From the keyboard: Space on "Change..." starts the capture and the button keeps the focus
        // through it, named as it reads; Space and Tab pressed meanwhile are candidates (refused),
        // not the button's or the page's; after Escape or a shortcut the focus is still on the
        // button, and Shift+Tab goes on from there.
        function test_theCaptureKeepsTheFocusOnTheButton() {
            const view = makePage()
            const change = findChild(view, "changeShortcut")
            const toggle = findChild(view, "dictationEnabled")
            for (const finish of ["escape", "shortcut"]) {
                change.forceActiveFocus(Qt.TabFocusReason)
                keyClick(Qt.Key_Space)
                tryCompare(view.model, "isCapturingShortcut", true)
                verify(change.activeFocus, finish + ": the button keeps the focus")
                verify(!toggle.contentItem.truncated, finish + ": the switch's text is whole while capturing")
                compare(change.Accessible.name, "Listening...")
                compare(UiTest.accessibleRole(change), Accessible.Button)
                for (const key of [Qt.Key_Space, Qt.Key_Tab]) {
                    keyClick(key)
                    verify(view.model.isCapturingShortcut, finish + ": still capturing after key " + key)
                    verify(change.activeFocus, finish + ": still on the button after key " + key)
                }
                if (finish === "escape")
                    keyClick(Qt.Key_Escape)
                else
                    keyClick(Qt.Key_J, Qt.ControlModifier | Qt.AltModifier)
                tryCompare(view.model, "isCapturingShortcut", false)
                compare(findChild(view, "shortcutText").text, finish === "escape" ? "Alt+D" : "Ctrl+Alt+J")
                verify(change.activeFocus, finish + ": the focus is back where it was, on the button")
                compare(change.Accessible.name, "Change...")
                keyClick(Qt.Key_Tab, Qt.ShiftModifier)
                verify(toggle.activeFocus, finish + ": Shift+Tab goes to the switch before the button")
            }
        }

        function test_whileDictationIsOffTheShortcutCannotChange() {
            const view = makePage()
            mouseClick(findChild(view, "dictationEnabled"))
            verify(!view.model.dictationEnabled)
            verify(!findChild(view, "changeShortcut").enabled)
            verify(!findChild(view, "mode").enabled)
            verify(findChild(view, "dictationEnabled").enabled)
            UiTest.shoot(view, "DictationSettingsPage", "off")
        }

        // The mode bar and the start button take the scheme's colours: in the light scheme the
        // modes not chosen and "Start Dictation" were drawn near-black.
        function test_theModeBarAndTheStartButtonFollowTheScheme() {
            const view = makePage()
            const bar = findChild(view, "mode")
            const button = findChild(view, "primaryButton")
            const fillOf = (control) => UiTest.colorAt(control, 4, control.height / 2)
            compare(bar.count, 3)
            for (const dark of [false, true, false]) {
                UiTest.setDark(dark)
                tryVerify(() => Style.dark === dark)
                waitForRendering(view)
                const scheme = dark ? "dark: " : "light: "
                for (let i = 0; i < bar.count; ++i) {
                    const tab = bar.itemAt(i)
                    const fill = fillOf(tab)
                    if (tab.checked)
                        verify(UiTest.colorNear(fill, Style.accentFill, 3), scheme + "the chosen mode " + fill)
                    else
                        verify(dark ? fill.hslLightness < 0.4 : fill.hslLightness > 0.7,
                               scheme + tab.text + " lies on the scheme's side: " + fill)
                    verify(UiTest.contrast(tab.contentItem.color, fill) >= 3,
                           scheme + tab.text + " in " + tab.contentItem.color + " on " + fill)
                }
                const fill = fillOf(button)
                verify(UiTest.colorNear(fill, Style.accentFill, 3), scheme + "the start button's fill " + fill)
                verify(UiTest.contrast(button.contentItem.color, fill) >= 3,
                       scheme + "its text " + button.contentItem.color + " on " + fill)
            }
        }

        // The restore delay's and the silence timeout's sliders fill up to their handles in the
        // accent, clearly seen on the card, in either scheme: the basic slider's fill was
        // near-black on the light page.
        function test_theSlidersFollowTheScheme() {
            const view = makePage()
            const wasRestoring = view.model.restoreClipboard
            const wasStopping = view.model.stopAfterSilence
            view.model.restoreClipboard = true
            view.model.stopAfterSilence = true
            const sliders = [findChild(view, "restoreDelay"), findChild(view, "silenceTimeout")]
            for (const slider of sliders) {
                slider.value = slider.from + (slider.to - slider.from) * 0.6
                tryVerify(() => slider.enabled && slider.parent.enabled, 3000, slider.objectName + " is available")
            }
            for (const dark of [false, true, false]) {
                UiTest.setDark(dark)
                tryVerify(() => Style.dark === dark)
                waitForRendering(view)
                const scheme = dark ? "dark: " : "light: "
                for (const slider of sliders) {
                    const y = slider.height / 2
                    const fill = UiTest.colorAt(slider, slider.leftPadding + slider.position * slider.availableWidth / 2, y)
                    // Inside the slider's padding, beside the groove: the card it lies on.
                    const under = UiTest.colorAt(slider, 1, y)
                    verify(UiTest.colorNear(fill, Style.accent, 3), scheme + slider.objectName + "'s fill " + fill)
                    verify(UiTest.contrast(fill, under) >= 3, scheme + slider.objectName + "'s fill " + fill
                           + " on " + under)
                }
            }
            view.model.restoreClipboard = wasRestoring
            view.model.stopAfterSilence = wasStopping
        }
    }
}
