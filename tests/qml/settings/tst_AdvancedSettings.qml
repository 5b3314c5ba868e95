// The Recording and Advanced pages over the models the settings root makes for them on the real
// engine: each page has its own sections and none of another's; the mode segments store the
// mode and show the model list with its warning; the timeout field stores the clamped value and
// shows it back; the speaker-label switches and the export button; the command-line section's
// placeholder state; the card and inset fills, the mode tabs, the setup button, the mix-level
// sliders and the sections' symbol tiles in light and dark.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 900
    height: 1600

    ViewTestCase {
        id: testCase
        name: "AdvancedSettings"
        when: windowShown

        Component {
            id: recordingPage
            Rectangle {
                id: background
                required property RecordingEngineSettingsModel model
                required property HybridModeRecommendationModel hybrid
                property alias page: page
                width: 840
                height: page.implicitHeight + 40
                color: Style.windowFill
                RecordingSettingsPage {
                    id: page
                    x: 20
                    y: 20
                    width: 800
                    model: background.model
                    hybrid: background.hybrid
                }
            }
        }

        Component {
            id: advancedPage
            Rectangle {
                id: background
                required property AdvancedSettingsModel model
                required property RecordingAlarmSettingsSectionModel alarms
                property alias page: page
                width: 840
                height: page.implicitHeight + 40
                color: Style.windowFill
                AdvancedSettingsPage {
                    id: page
                    x: 20
                    y: 20
                    width: 800
                    model: background.model
                    alarms: background.alarms
                }
            }
        }

        function settings(tab) {
            const made = UiTest.create("SettingsRootModel")
            verify(made, "the root is made")
            made.selectedTab = tab
            compare(made.pageTab, tab)
            return made
        }

        function findByText(item, text) {
            if (item.text === text && item.visible)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findByText(item.children[i], text)
                if (found)
                    return found
            }
            if (item.contentItem && item.contentItem !== item) {
                const found = findByText(item.contentItem, text)
                if (found)
                    return found
            }
            return null
        }

        function shownIn(item) {
            for (let at = item; at; at = at.parent) {
                if (!at.visible)
                    return false
            }
            return true
        }

        function test_recordingScope() {
            const rootModel = settings("recording")
            const props = rootModel.pageProperties
            const view = createTemporaryObject(recordingPage, root, { model: props.model, hybrid: props.hybrid })
            waitForRendering(view)
            verify(shownIn(findChild(view, "transcriptionEngine")))
            verify(shownIn(findChild(view, "liveTranscriptBackup")))
            verify(shownIn(findChild(view, "audioMix")))
            verify(!findChild(view, "dataLocation"))
            verify(!findChild(view, "advancedCards"))
            verify(shownIn(findChild(view, "hybridCard")), "the default mode shows the card")
            compare(findChild(view, "primaryButton").text, "Download and Use Hybrid")
            verify(!shownIn(findChild(view, "whisperModels")))
            UiTest.shoot(view, "RecordingSettingsPage", "defaults")

            const local = findByText(view, "Local Transcript")
            verify(local, "the segment is shown")
            mouseClick(local)
            compare(props.model.processingMode, "whisper")
            // The preferences announce a change on the event loop.
            tryVerify(() => shownIn(findChild(view, "whisperModels")))
            verify(shownIn(findChild(view, "modelRequired")), "no model is downloaded")
            verify(findByText(view, "All processing is local. No data leaves your machine."))
            UiTest.shoot(view, "RecordingSettingsPage", "local")
            props.model.processingMode = "gemini"
        }

        function test_advancedScope() {
            const rootModel = settings("advanced")
            const props = rootModel.pageProperties
            const view = createTemporaryObject(advancedPage, root, { model: props.model, alarms: props.alarms })
            waitForRendering(view)
            verify(!findChild(view, "transcriptionEngine"))
            verify(!findChild(view, "dataLocation"))
            const cards = ["meetingDetection", "notifications", "recordingAlarms", "transcriptOutput",
                           "diagnosticsPrivacy", "system"]
            let lastY = -1
            for (const name of cards) {
                const card = findChild(view, name)
                verify(shownIn(card), name)
                if (name === "recordingAlarms")
                    verify(findChild(card, "alarmSection").item, "the alarms section is made")
                const y = card.mapToItem(view, 0, 0).y
                verify(y > lastY, name + " comes after the card before it")
                lastY = y
            }

            // The placeholder status before the first refresh.
            verify(findByText(view, "Release build required"))
            verify(!findChild(view, "installCLI").enabled)

            const timeout = findChild(view, "alertTimeout")
            compare(timeout.text, "30")
            timeout.forceActiveFocus()
            timeout.selectAll()
            keyClick(Qt.Key_0)
            keyClick(Qt.Key_Return)
            compare(props.model.meetingAlertTimeoutText, "5")
            compare(timeout.text, "5")
            props.model.meetingAlertTimeoutText = "30"

            verify(findByText(view, "Export…"))
            verify(findChild(view, "exportButton").enabled)
            verify(!shownIn(findChild(view, "exportStatus")))
            UiTest.shoot(view, "AdvancedSettingsPage", "defaults")
        }

        function setDark(view, dark) {
            UiTest.setDark(dark)
            tryVerify(() => Style.dark === dark)
            waitForRendering(view)
        }

        // A setup that fails (the model's host cannot be reached here) shows its error under the
        // button and tells it as an alert is told, with the error's own words.
        function test_aFailedSetupIsToldAsAnAlert() {
            const rootModel = settings("recording")
            const props = rootModel.pageProperties
            const view = createTemporaryObject(recordingPage, root, { model: props.model, hybrid: props.hybrid })
            waitForRendering(view)
            const error = findChild(view, "setupError")
            verify(!shownIn(error), "no error before a setup")
            mouseClick(findChild(view, "primaryButton"))
            tryVerify(() => shownIn(error), UiTest.patience(60000), "the failure shows")
            verify(error.text.startsWith("Could not finish Whisper setup: "), error.text)
            compare(UiTest.accessibleRole(error), Accessible.AlertMessage)
            compare(error.Accessible.name, error.text)
        }

        // The fill a control draws beside its text.
        function fillOf(control) {
            return UiTest.colorAt(control, 4, control.height / 2)
        }

        // The mode tabs and the card's button take the scheme's colours: in the light scheme the
        // tabs not chosen and "Download and Use Hybrid" were drawn near-black.
        function test_modeTabsAndTheSetupButtonFollowTheScheme() {
            const rootModel = settings("recording")
            const props = rootModel.pageProperties
            const view = createTemporaryObject(recordingPage, root, { model: props.model, hybrid: props.hybrid })
            const picker = findChild(view, "modePicker")
            const button = findChild(view, "primaryButton")
            compare(picker.count, 4)
            for (const dark of [false, true, false]) {
                setDark(view, dark)
                const scheme = dark ? "dark: " : "light: "
                for (let i = 0; i < picker.count; ++i) {
                    const tab = picker.itemAt(i)
                    const fill = fillOf(tab)
                    if (tab.checked)
                        verify(UiTest.colorNear(fill, Style.accentFill, 3), scheme + "the chosen tab " + fill)
                    else
                        verify(dark ? fill.hslLightness < 0.4 : fill.hslLightness > 0.7,
                               scheme + tab.text + " lies on the scheme's side: " + fill)
                    verify(UiTest.contrast(tab.contentItem.color, fill) >= 3,
                           scheme + tab.text + " in " + tab.contentItem.color + " on " + fill)
                }
                const fill = fillOf(button)
                verify(UiTest.colorNear(fill, Style.accentFill, 3), scheme + "the setup button's fill " + fill)
                verify(UiTest.contrast(button.contentItem.color, fill) >= 3,
                       scheme + "its text " + button.contentItem.color + " on " + fill)
            }
            UiTest.shoot(findChild(view, "transcriptionEngine"), "RecordingSettingsPage", "mode-tabs")
        }

        // Every item under `item` with this object name.
        function allNamed(item, name, found) {
            if (item.objectName === name)
                found.push(item)
            for (let i = 0; i < item.children.length; ++i)
                allNamed(item.children[i], name, found)
            return found
        }

        // The mix levels' sliders fill up to their handles in the accent in either scheme, on a
        // groove that stands off the inset row: the basic slider's fill was near-black on the
        // light page.
        function test_mixLevelSlidersFollowTheScheme() {
            const rootModel = settings("recording")
            const props = rootModel.pageProperties
            const view = createTemporaryObject(recordingPage, root, { model: props.model, hybrid: props.hybrid })
            const sliders = allNamed(findChild(view, "audioMix"), "mixLevel", [])
            compare(sliders.length, 2)
            for (const dark of [false, true, false]) {
                setDark(view, dark)
                const scheme = dark ? "dark: " : "light: "
                for (const slider of sliders) {
                    verify(slider.position > 0.2, slider.Accessible.name + " has a fill to see")
                    const y = slider.height / 2
                    const fill = UiTest.colorAt(slider, slider.leftPadding + slider.position * slider.availableWidth / 2, y)
                    // Inside the slider's padding, beside the groove: the row it lies on.
                    const row = UiTest.colorAt(slider, 1, y)
                    verify(UiTest.colorNear(fill, Style.accent, 3), scheme + slider.Accessible.name + "'s fill " + fill)
                    verify(UiTest.contrast(fill, row) >= 3, scheme + slider.Accessible.name + "'s fill " + fill
                           + " on " + row)
                }
            }
            UiTest.shoot(findChild(view, "audioMix"), "RecordingSettingsPage", "mix-levels")
        }

        // How many of the tile's pixels stand out from its fill.
        function inkOn(tile) {
            return UiTest.inkPixels(tile, UiTest.colorAt(tile, tile.width / 2, 2))
        }

        // The sections' symbol tiles show their symbols in either scheme, also after the scheme
        // changed back and forth: they were left in the other scheme's colour, empty to the eye.
        function test_sectionTilesShowTheirSymbols() {
            function check(view, tiles) {
                for (const dark of [false, true, false, true]) {
                    setDark(view, dark)
                    for (const name in tiles)
                        tryVerify(() => inkOn(tiles[name]) > 8, 5000, (dark ? "dark: " : "light: ") + name)
                }
                setDark(view, UiTest.startedDark())
            }
            const recordingRoot = settings("recording")
            const props = recordingRoot.pageProperties
            const recording = createTemporaryObject(recordingPage, root, { model: props.model, hybrid: props.hybrid })
            props.model.processingMode = "whisper"
            tryVerify(() => shownIn(findChild(recording, "whisperModels")))
            check(recording, {
                "Transcription Engine": findChild(findChild(recording, "transcriptionEngine"), "tile"),
                "Whisper Model": findChild(findChild(recording, "whisperModels"), "tile"),
                "Live Transcript Backup": findChild(findChild(recording, "liveTranscriptBackup"), "tile"),
                "Audio Mix Levels": findChild(findChild(recording, "audioMix"), "tile")
            })
            props.model.processingMode = "gemini"
            recording.destroy()

            const advancedRoot = settings("advanced")
            const advancedProps = advancedRoot.pageProperties
            const advanced = createTemporaryObject(advancedPage, root, { model: advancedProps.model,
                                                                         alarms: advancedProps.alarms })
            check(advanced, { "Command Line Interface": findChild(findChild(advanced, "commandLine"), "tile") })
        }

        function test_cardFillsFollowTheScheme() {
            const rootModel = settings("advanced")
            const props = rootModel.pageProperties
            const view = createTemporaryObject(advancedPage, root, { model: props.model, alarms: props.alarms })
            waitForRendering(view)
            const card = findChild(view, "notifications")
            for (const dark of [false, true]) {
                UiTest.setDark(dark)
                waitForRendering(view)
                verify(UiTest.colorNear(card.background.color, dark ? "#16161B" : "#FFFFFF"), "card fill")
            }
            UiTest.restoreScheme()
        }
    }
}
