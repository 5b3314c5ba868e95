// The recorder column over a model whose inputs the test sets: idle (Record, Ready, the meter
// dim in the accent colour, no elapsed row), recording (Stop, the time and folder, the sources, the
// red meter), paused (still Stop, Paused in yellow), processing (the card with its detail, timing
// lines that move with the clock, and the two-step discard), an error result (red outline, its
// text, "Show in Files" opening its folder), the alarm row that beats the warning row, the audio
// controls and their menus in either scheme, the folder and language cards, the footer, and a
// steady recording that draws next to nothing. One column also runs over the real
// engine's model.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 214
    height: 900

    ViewTestCase {
        id: testCase
        name: "RecorderStatusSidebar"
        when: windowShown

        Component {
            id: modelComponent
            FakeRecorderStatusModel {}
        }

        Component {
            id: columnComponent
            RecorderStatusSidebar {
                width: 214
                height: 900
            }
        }

        function makeColumn(inputs) {
            const model = createTemporaryObject(modelComponent, root)
            verify(model, "the model is made")
            model.set(Object.assign({ devices: ["Built-in Microphone"], defaultDevice: "Built-in Microphone",
                                      path: "/home/me/Documents/Murmelvane-App" }, inputs || {}))
            const column = createTemporaryObject(columnComponent, root, { model: model })
            verify(column, "the column is made")
            waitForRendering(column)
            return column
        }

        function child(item, name) {
            const found = findChild(item, name)
            verify(found, name + " is there")
            return found
        }

        function entryTitled(item, title) {
            for (let i = 0; i < item.children.length; ++i) {
                const entry = item.children[i]
                if (entry.text === title)
                    return entry
                const inner = entryTitled(entry, title)
                if (inner)
                    return inner
            }
            return null
        }

        function shown(item, name) {
            const found = findChild(item, name)
            return found !== null && found.visible
        }

        function test_idle() {
            const column = makeColumn()
            compare(column.width, 214)
            compare(child(column, "statusText").text, "Ready")
            compare(child(column, "recordButton").Accessible.name, "Record")
            compare(child(column, "recordSubtitle").text, "Mic + system")
            verify(!shown(column, "elapsedRow"), "no elapsed row while idle")
            verify(!shown(column, "sourceIndicators"))
            verify(!shown(column, "processingCard"))
            verify(!shown(column, "lastResultCard"))
            const meter = child(column, "levelMeter")
            compare(UiTest.accessibleRole(meter), Accessible.ProgressBar, "heard as a bar, not an unknown thing")
            compare(meter.opacity, 0.32)
            verify(UiTest.colorNear(meter.color, Style.accent))
            verify(!child(column, "muteButton").enabled, "no mute outside a recording")
            verify(!child(column, "pauseButton").enabled)
            // Drawn as buttons that cannot be used: the plain inset fill, not their tint.
            for (const name of ["muteButton", "pauseButton"]) {
                const button = child(column, name)
                verify(UiTest.colorNear(UiTest.colorAt(button, 4, button.height / 2), Style.insetFill), name)
            }
            compare(child(column, "microphoneSelection").text, "Built-in Microphone")
            compare(child(column, "modeTitle").title, "Audio Recap")
            verify(!shown(column, "languageCard"))
            verify(!shown(column, "folderCard"))
            compare(child(column, "recordHint").keys, "Ctrl+Alt+R")
            compare(child(column, "openDataFolderButton").ToolTip.text,
                    "/home/me/Documents/Murmelvane-App/YYYY/MM/DD/HH-mm-ss/")
            mouseClick(child(column, "recordButton"))
            mouseClick(child(column, "openDataFolderButton"))
            compare(column.model.actions(), ["start", "open:/home/me/Documents/Murmelvane-App"])
            UiTest.shoot(column, "RecorderStatusSidebar", "idle")
        }

        function test_recording() {
            const column = makeColumn({ state: "recording", elapsed: 125, microphone: "Built-in Microphone",
                                        microphoneStatus: "live", systemStatus: "late",
                                        folders: ["Client Calls"], activeFolder: "client-calls" })
            compare(child(column, "statusText").text, "Recording...")
            verify(UiTest.colorNear(child(column, "statusText").color, Style.redText))
            compare(child(column, "recordButton").Accessible.name, "Stop")
            compare(child(column, "recordSubtitle").text, "Save session")
            verify(shown(column, "elapsedRow"))
            compare(child(column, "elapsedTime").text, "02:05")
            compare(child(column, "elapsedFolder").text, "Client Calls")
            // The time keeps only the room its format needs: a short folder name shows whole.
            verify(!child(column, "elapsedFolder").truncated, "the folder's name is cut with room to spare")
            verify(shown(column, "sourceIndicators"))
            compare(child(column, "sourceIndicators").systemStatus, "late")
            const meter = child(column, "levelMeter")
            compare(meter.opacity, 1)
            verify(UiTest.colorNear(meter.color, Style.red))
            verify(child(column, "muteButton").enabled)
            const mute = child(column, "muteButton")
            verify(!UiTest.colorNear(UiTest.colorAt(mute, 4, mute.height / 2), Style.insetFill), "drawn in its tint")
            compare(child(column, "muteButton").Accessible.name, "Mute microphone")
            verify(shown(column, "folderCard"))
            compare(child(column, "folderPicker").ToolTip.text, "Change where this recording will be saved")

            // The time moves once a second.
            column.model.set({ elapsed: 126 })
            column.model.advance(1)
            compare(child(column, "elapsedTime").text, "02:06")

            mouseClick(child(column, "muteButton"))
            compare(child(column, "muteButton").Accessible.name, "Unmute microphone")
            compare(child(column, "microphoneStatus").text, "Microphone muted")
            mouseClick(child(column, "pauseButton"))
            mouseClick(child(column, "recordButton"))
            compare(column.model.actions(), ["mute:1", "pause", "stop"])
            UiTest.shoot(column, "RecorderStatusSidebar", "recording")
        }

        // A steady tone's meters differ in their last digits at every reading: the column's level
        // bars stay, so the window draws next to nothing while it records.
        function test_aSteadyRecordingDrawsNextToNothing() {
            const column = makeColumn({ state: "recording", elapsed: 125, microphone: "Built-in Microphone",
                                        microphoneStatus: "live", systemStatus: "live" })
            column.model.setMeter(0.5, 0.6)
            waitForRendering(column)
            const window = column.Window.window
            let frames = 0
            const count = () => { ++frames }
            window.frameSwapped.connect(count)
            for (let i = 0; i < 30; ++i) {
                column.model.setMeter(0.5 + (i % 3) * 0.0002, 0.6)
                wait(50)
            }
            window.frameSwapped.disconnect(count)
            verify(frames <= 4, frames + " frames drawn over 30 readings of a steady level")
            // A louder level moves the bars.
            const before = child(column, "bar6").scaleNow
            column.model.setMeter(0.9, 0.95)
            tryVerify(() => child(column, "bar6").scaleNow > before, 2000)
        }

        // The microphone and folder menus read in either scheme, also after a change while open
        // (their entries kept the light scheme's dark text on the dark menu).
        function test_menusFollowTheScheme() {
            const column = makeColumn({ state: "recording", devices: ["Built-in Microphone", "USB Headset"],
                                        microphone: "Built-in Microphone", folders: ["Client Calls"],
                                        activeFolder: "client-calls" })
            const microphones = child(column, "microphoneMenu")
            mouseClick(child(column, "microphonePicker"))
            tryVerify(() => microphones.opened)
            compare(UiTest.schemeFaults(microphones), "")
            UiTest.shoot(microphones.contentItem, "RecorderStatusSidebar", "microphone-menu")
            microphones.close()
            tryVerify(() => !microphones.visible)

            const folders = child(column, "folderMenu")
            mouseClick(child(column, "folderPicker"))
            tryVerify(() => folders.opened)
            compare(UiTest.schemeFaults(folders), "")
            folders.close()
            tryVerify(() => !folders.visible)
        }

        // Choosing a microphone reaches the engine and closes the menu (the entry's handler once
        // named the menu by a name its own item type already uses, and stopped before choosing).
        function test_choosingAMicrophoneSelectsItAndClosesTheMenu() {
            const column = makeColumn({ state: "recording", devices: ["Built-in Microphone", "USB Headset"],
                                        microphone: "Built-in Microphone" })
            const microphones = child(column, "microphoneMenu")
            mouseClick(child(column, "microphonePicker"))
            tryVerify(() => microphones.opened)
            const headset = entryTitled(microphones.contentItem, "USB Headset")
            verify(headset, "the headset is offered")
            mouseClick(headset)
            tryVerify(() => !microphones.visible)
            verify(column.model.actions().some(action => action.startsWith("microphone:")),
                   "the choice reached the model: " + column.model.actions())
        }

        // The microphone menu by the keyboard alone: Space on the picker opens it with the keys on
        // the checked entry, the arrows move between the entries and round, Return chooses.
        function test_theMicrophoneMenuByTheKeyboard() {
            const column = makeColumn({ state: "recording", devices: ["Built-in Microphone", "USB Headset"],
                                        microphone: "Built-in Microphone" })
            const microphones = child(column, "microphoneMenu")
            const picker = child(column, "microphonePicker")
            picker.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryVerify(() => microphones.opened)
            const focusedEntry = () => {
                const found = []
                const visit = (item) => {
                    for (let i = 0; i < item.children.length; ++i) {
                        const entry = item.children[i]
                        if (entry.schemeMenuEntry === true && entry.activeFocus)
                            found.push(entry)
                        visit(entry)
                    }
                }
                visit(microphones.contentItem)
                return found.length === 1 ? found[0] : null
            }
            tryVerify(() => focusedEntry() !== null, 5000, "an entry holds the keys once the menu opens")
            const first = focusedEntry()
            verify(first.checked, "the checked entry holds them: " + first.text)
            // The system default and the two devices, then round to the first again.
            const titles = []
            for (let i = 0; i < 3; ++i) {
                keyClick(Qt.Key_Down)
                titles.push(focusedEntry().text)
            }
            compare(new Set(titles).size, 3, "each step down reaches another entry: " + titles)
            compare(titles[2], first.text, "three steps down go round the menu's entries: " + titles)
            verify(focusedEntry().visualFocus, "the entry reached by the arrows shows its ring")
            keyClick(Qt.Key_Up)
            const chosen = focusedEntry().text
            verify(chosen !== first.text)
            keyClick(Qt.Key_Return)
            tryVerify(() => !microphones.visible, 5000, "Return closes the menu")
            tryVerify(() => picker.activeFocus, 5000, "the keys are back on the picker that opened the menu")
            verify(column.model.actions().some(action => action.startsWith("microphone:")),
                   "Return on " + chosen + " chose it: " + column.model.actions())
        }

        // A long folder list: the menu makes only the rows in sight, scrolls to the others, picks
        // one by its slug, and says when settings.json holds more folders than it lists.
        function test_aLongFolderListMakesOnlyTheRowsInSight() {
            const names = []
            for (let i = 0; i < 1000; ++i)
                names.push("Folder " + i)
            const column = makeColumn({ folders: names, activeFolder: "folder-0",
                                        folderNotice: "Only 1,000 of the 200,000 folders in settings.json are listed. The others are kept in the file." })
            const menu = child(column, "folderMenu")
            mouseClick(child(column, "folderPicker"))
            tryVerify(() => menu.opened)
            const list = child(menu.contentItem, "folderList")
            compare(list.count, 1001, "the main folder and every listed folder")
            verify(list.height <= 320, "the menu stays within its height")
            let made = 0
            for (let i = 0; i < list.contentItem.children.length; ++i) {
                if (list.contentItem.children[i].text !== undefined)
                    ++made
            }
            verify(made > 0 && made < 60, "only the rows in sight are made, not " + made)
            const notice = child(menu.contentItem, "folderLimitNotice")
            verify(notice.visible)
            compare(notice.Accessible.name, "Only 1,000 of the 200,000 folders in settings.json are listed. The others are kept in the file.")
            list.positionViewAtIndex(1000, ListView.End)
            waitForRendering(list)
            const last = list.itemAtIndex(1000)
            verify(last, "the last folder is reached by scrolling")
            compare(last.text, "Folder 999")
            mouseClick(last)
            compare(column.model.actions()[column.model.actions().length - 1], "folder:folder-999")
            tryVerify(() => !menu.visible)
        }

        function test_theRecordButtonFollowsARecordingStartedAndStoppedElsewhere() {
            // The tray starts and stops it: the column only hears the state change. The symbol is
            // white over the tinted button; the stop square covers more of it than the microphone.
            const column = makeColumn()
            const symbol = child(column, "recordSymbol")
            const ink = () => {
                const shot = grabImage(column)
                const origin = symbol.mapToItem(column, 0, 0)
                let white = 0
                for (let x = origin.x; x < origin.x + symbol.width; ++x) {
                    for (let y = origin.y; y < origin.y + symbol.height; ++y) {
                        if (UiTest.colorNear(shot.pixel(x, y), "white", 8))
                            ++white
                    }
                }
                return white
            }
            tryCompare(symbol, "status", Image.Ready)
            waitForRendering(column)
            const microphone = ink()
            verify(microphone > 10, "the microphone is drawn")
            column.model.set({ state: "recording" })
            compare(child(column, "recordTitle").text, "Stop")
            tryVerify(() => ink() > microphone + 20, 2000, "the stop square is drawn")
            column.model.set({ state: "idle" })
            compare(child(column, "statusText").text, "Ready")
            compare(child(column, "recordTitle").text, "Record")
            tryVerify(() => ink() === microphone, 2000, "the microphone is back beside Ready")
            verify(!shown(column, "runningDot"))
        }

        function test_paused() {
            const column = makeColumn({ state: "paused", elapsed: 3600 })
            compare(child(column, "statusText").text, "Paused")
            verify(UiTest.colorNear(child(column, "statusText").color, Style.yellowText))
            compare(child(column, "recordButton").Accessible.name, "Stop")
            compare(child(column, "pauseButton").text, "Resume")
            compare(child(column, "elapsedTime").text, "1:00:00")
            verify(UiTest.colorNear(child(column, "elapsedTime").color, Style.redText), "the elapsed row stays red")
            compare(child(column, "levelMeter").opacity, 1)
            mouseClick(child(column, "recordButton"))
            compare(column.model.actions(), ["stop"], "a paused recording is stopped, not resumed")
            UiTest.shoot(column, "RecorderStatusSidebar", "paused")
        }

        function test_processing() {
            const column = makeColumn({ count: 2, activities: [
                { id: "/a", title: "Standup", status: "Writing recap...", startedAgo: 300, stageAgo: 300,
                  estimate: 900, samples: 2 },
                { id: "/b", title: "Design review", status: "Transcribing...", startedAgo: 100, stageAgo: 10,
                  estimate: 600, samples: 3 }] })
            compare(child(column, "statusText").text, "Processing...")
            verify(shown(column, "processingCard"))
            compare(child(column, "processingHeader").text, "Processing 2 recordings")
            compare(child(column, "processingDetail").text, "Current 2/2: Transcribing...")
            compare(child(column, "timingLine0").text, "Total elapsed 1m 40s")
            compare(child(column, "timingLine1").text, "Total ETA ~8m 20s")
            compare(child(column, "timingLine2").text, "All active ETA ~10m 0s")
            column.model.advance(2)
            compare(child(column, "timingLine0").text, "Total elapsed 1m 42s")

            mouseClick(child(column, "discardButton"))
            verify(shown(column, "discardConfirmation"))
            compare(child(column, "discardQuestion").text,
                    "Discard \u201CDesign review\u201D? Processing stops and it goes to the Trash.")
            mouseClick(child(column, "keepButton"))
            verify(!shown(column, "discardConfirmation"))
            mouseClick(child(column, "discardButton"))
            UiTest.shoot(column, "RecorderStatusSidebar", "processing")
            mouseClick(child(column, "confirmDiscardButton"))
            verify(!shown(column, "discardConfirmation"), "the question closes at once")
            compare(column.model.actions(), ["discard:/b"])
        }

        function test_errorResult() {
            const column = makeColumn({ result: { audio: "/data/2026/01/02/10-00-00/recording.wav",
                                                  error: "The recap provider refused the request.",
                                                  warning: "Part of this recording was not captured." } })
            const card = child(column, "lastResultCard")
            verify(card.visible)
            compare(child(column, "lastResultTitle").text, "Last error")
            verify(UiTest.colorNear(child(column, "lastResultTitle").color, Style.redText))
            compare(card.border.color.a.toFixed(2), "0.14")
            verify(UiTest.colorNear(Qt.rgba(card.border.color.r, card.border.color.g, card.border.color.b, 1), Style.red))
            compare(child(column, "lastResultError").text, "The recap provider refused the request.")
            verify(shown(column, "lastResultWarningRow"))
            verify(!shown(column, "recapButton"))
            compare(child(column, "showInFilesButton").text, "Show in Files")
            mouseClick(child(column, "showInFilesButton"))
            compare(column.model.actions(), ["openFolder:/data/2026/01/02/10-00-00"])
            UiTest.shoot(column, "RecorderStatusSidebar", "error")
        }

        function test_successfulResultOffersTheRecap() {
            const column = makeColumn({ result: { audio: "/data/s/recording.wav", summary: "/data/s/recap.md" } })
            compare(child(column, "lastResultTitle").text, "Last recording")
            verify(UiTest.colorNear(child(column, "lastResultTitle").color, Style.greenText))
            verify(shown(column, "recapButton"))
            verify(!shown(column, "lastResultWarningRow"))
            mouseClick(child(column, "recapButton"))
            compare(column.model.actions(), ["open:/data/s/recap.md"])
        }

        // The window at its smallest (860×520) leaves the column 520 high: with the language and
        // folder cards and a result with a warning, the middle scrolls, says so with its scroll
        // bar, and shows the last result's buttons whole once scrolled to them.
        function test_theLastResultAtTheSmallestWindow() {
            const column = makeColumn({ mode: "whisper", language: "en", folders: ["Team", "Clients"],
                                        result: { audio: "/data/s/recording.wav", summary: "/data/s/recap.md",
                                                  warning: "The system audio was silent." } })
            const scroller = child(column, "recorderScroll")
            const bar = child(column, "recorderScrollBar")
            compare(bar.policy, ScrollBar.AlwaysOff, "all fits in the tall column")
            column.height = 520
            waitForRendering(column)
            verify(scroller.contentHeight > scroller.height, "the middle does not fit")
            compare(bar.policy, ScrollBar.AlwaysOn, "the scroll bar says so")
            // In the trailing margin, clear of the cards.
            const card = child(column, "lastResultCard")
            verify(bar.mapToItem(column, 0, 0).x >= card.mapToItem(column, card.width, 0).x,
                   "the bar stands right of the cards")
            UiTest.shoot(column, "RecorderStatusSidebar", "smallest window")
            // Scrolled to its end, the last result's buttons show whole.
            scroller.contentY = scroller.contentHeight - scroller.height
            waitForRendering(column)
            for (const name of ["recapButton", "showInFilesButton"]) {
                const button = child(column, name)
                const top = button.mapToItem(scroller, 0, 0).y
                verify(top >= 0 && top + button.height <= scroller.height, name + " shows whole, at " + top)
            }
            UiTest.shoot(column, "RecorderStatusSidebar", "smallest window, scrolled")
        }

        function test_alarmRowBeatsTheWarningRow() {
            const column = makeColumn({ state: "recording", warning: "Microphone switched to Built-in" })
            verify(shown(column, "warningRow"))
            compare(child(column, "warningRow").Accessible.name, "Recording warning: Microphone switched to Built-in")
            column.model.set({ alarmSeverity: "critical", alarmCode: "microphoneZeros", alarmTitle: "Silence",
                               alarmDetail: "No sound for 30 s", alarmCount: 3 })
            verify(shown(column, "alarmRow"))
            verify(!shown(column, "warningRow"))
            compare(child(column, "alarmRow").otherCount, 2)
            UiTest.shoot(column, "RecorderStatusSidebar", "alarm")
        }

        function test_localTranscriptShowsTheLanguageCard() {
            const column = makeColumn({ mode: "whisper", language: "en" })
            compare(child(column, "modeTitle").title, "Local Transcript")
            compare(child(column, "modeTitle").subtitle, "Local transcription")
            compare(child(column, "modeTile").symbol, "lock.fill")
            verify(shown(column, "languageCard"))
            verify(child(column, "language_en").chosen)
            // A screen reader hears one group named once, of segments named by their labels (radio
            // buttons, as ScreenReaderWindowTest reads them over the bus).
            const group = child(column, "languageGroup")
            compare(UiTest.accessibleRole(group), Accessible.Grouping)
            compare(group.Accessible.name, "Whisper language")
            compare(child(column, "language_en").Accessible.name, "EN")
            mouseClick(child(column, "language_es"))
            compare(column.model.actions(), ["language:es"])
            tryVerify(() => child(column, "language_es").chosen)
            verify(!child(column, "language_en").chosen)
            // From the keyboard the group is one stop, at the chosen segment, and the arrows move
            // the choice (round at either end) with the keys.
            const stops = () => ["auto", "en", "es"].filter(value => child(column, "language_" + value).activeFocusOnTab)
            compare(stops(), ["es"])
            child(column, "language_es").forceActiveFocus(Qt.TabFocusReason)
            for (const [key, value] of [[Qt.Key_Right, "auto"], [Qt.Key_Down, "en"], [Qt.Key_Left, "auto"],
                                        [Qt.Key_Up, "es"]]) {
                keyClick(key)
                tryVerify(() => child(column, "language_" + value).chosen, 5000, value)
                verify(child(column, "language_" + value).activeFocus, "the keys moved to " + value)
                compare(stops(), [value])
            }
            compare(column.model.actions(), ["language:es", "language:auto", "language:en", "language:auto",
                                             "language:es"])
            // The chosen segment reads on its tint in either scheme (it was white on light blue).
            UiTest.shoot(child(column, "languageCard"), "RecorderStatusSidebar", "language")
        }

        function test_noMicrophone() {
            const column = makeColumn({ devices: [], defaultDevice: "" })
            compare(child(column, "microphoneSelection").text, "No microphone")
            verify(shown(column, "microphoneWarning"))
            compare(child(column, "microphoneWarning").text, "No microphone connected")
        }

        function test_overTheRealEngine() {
            const model = UiTest.create("RecorderStatusModel")
            verify(model, "the engine's model is made")
            const column = createTemporaryObject(columnComponent, root, { model: model })
            waitForRendering(column)
            compare(child(column, "statusText").text, "Ready")
            compare(child(column, "recordButton").Accessible.name, "Record")
            tryVerify(() => model.dataDirectoryPath.length > 0, 5000, "the data folder is read off the main thread")
        }
    }
}
