// The recorder bar's view over a model whose inputs the test sets: the time while recording and
// "Paused" in orange, the dot that breathes in steps and a steady recording that draws only a few
// frames, the muted microphone in orange with its meter dark, the level bars moving with
// the meter, the red and orange borders of a critical and a warning alarm and the alarm views' banner, the discard question
// that a first press only opens, the hide button held at 0.4 while a recording problem lasts, the
// compact folder and language controls, the menus in either scheme, the notice and the tags panel.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 1000
    height: 400

    ViewTestCase {
        id: testCase
        name: "OverlayRecorderView"
        when: windowShown

        Component {
            id: modelComponent
            FakeOverlayRecorderModel {}
        }

        Component {
            id: barComponent
            FloatingPanelBackground {
                id: card
                required property OverlayRecorderModel model
                property alias view: view
                padding: 0
                OverlayRecorderView {
                    id: view
                    model: card.model
                }
            }
        }

        function makeBar(inputs) {
            const model = createTemporaryObject(modelComponent, root)
            verify(model, "the model is made")
            model.set(Object.assign({ recording: true, microphone: "Built-in Microphone", elapsed: 125 }, inputs || {}))
            const bar = createTemporaryObject(barComponent, root, { model: model })
            verify(bar, "the bar is made")
            waitForRendering(bar)
            return bar
        }

        function child(bar, name) {
            const found = findChild(bar, name)
            verify(found, name + " is there")
            return found
        }

        function test_recordingShowsTheTimeTheLevelAndTheMicrophone() {
            const bar = makeBar()
            compare(child(bar, "elapsedTime").text, "2:05")
            compare(child(bar, "elapsedTime").color, Qt.color("white"))
            compare(child(bar, "microphoneLabel").text, "Built-in")
            compare(child(bar, "pauseButton").help, "Pause")
            compare(child(bar, "pauseButton").systemImage, "pause.fill")
            verify(UiTest.colorNear(child(bar, "dot").color, Style.red))
            verify(!child(bar, "alarmBorder").visible)
            compare(bar.view.width, bar.model.overlayWidth)

            const before = child(bar, "bar3").scaleNow
            bar.model.setMeters(0.6, 0.8, 0.6)
            tryVerify(() => child(bar, "bar3").scaleNow > before, 2000, "the centre bar rises with the level")
            compare(child(bar, "level2").color.a.toFixed(2), "0.95")
            UiTest.shoot(bar, "OverlayRecorderView", "recording")
        }

        // The frames the item's window draws while the meters change `changes` times, 50 ms apart,
        // as `change(i)` sets them.
        function framesWhileMetersChange(item, changes, change) {
            const window = item.Window.window
            let frames = 0
            const count = () => { ++frames }
            window.frameSwapped.connect(count)
            for (let i = 0; i < changes; ++i) {
                change(i)
                wait(50)
            }
            window.frameSwapped.disconnect(count)
            return frames
        }

        function test_aSteadyRecordingDrawsOnlyAFewFrames() {
            // A steady tone's meters differ in their last digits at every reading: the bars stay, so
            // nothing but the dot's steps (two or three a second) is drawn.
            const bar = makeBar()
            bar.model.setMeters(0.5, 0.6, 0.5)
            waitForRendering(bar)
            const frames = framesWhileMetersChange(bar, 30, i => bar.model.setMeters(0.5 + (i % 3) * 0.0002, 0.6, 0.5))
            verify(frames <= 8, frames + " frames drawn over 30 readings of a steady level")
        }

        function test_theDotBreathesInStepsAndRestsWhenPaused() {
            const bar = makeBar()
            const dot = child(bar, "dot")
            const pulse = child(bar, "pulseDot")
            // Each step holds for a while; the cycle goes down to 0.3 and back.
            verify(pulse.stepInterval >= 250, "a step a frame would draw every frame")
            let lowest = 1
            tryVerify(() => { lowest = Math.min(lowest, dot.opacity); return lowest === 0.3 }, 4000,
                      "the dot fades to 0.3")
            tryVerify(() => dot.opacity === 1, 4000, "and comes back")
            bar.model.set({ paused: true })
            compare(dot.opacity, 0.9)
            wait(pulse.stepInterval * 2)
            compare(dot.opacity, 0.9)
            bar.model.set({ paused: false, overlayActive: false })
            compare(dot.opacity, 1, "a dot that does not animate stays full")
        }

        function test_pausedShowsPausedInOrange() {
            const bar = makeBar({ paused: true })
            compare(child(bar, "elapsedTime").text, "Paused")
            verify(UiTest.colorNear(child(bar, "elapsedTime").color, Style.textIn(true, "orange")))
            compare(child(bar, "pauseButton").help, "Resume")
            compare(child(bar, "pauseButton").systemImage, "play.fill")
            verify(UiTest.colorNear(child(bar, "dot").color, Style.orange))
            compare(child(bar, "dot").opacity, 0.9)
            UiTest.shoot(bar, "OverlayRecorderView", "paused")
        }

        function test_aMutedMicrophoneIsOrangeWithItsMeterDark() {
            const bar = makeBar()
            bar.model.setMeters(0.5, 0.5, 0.7)
            compare(child(bar, "level2").color.a.toFixed(2), "0.95")
            bar.model.toggleMute()
            compare(bar.model.actions(), ["mute:1"])
            compare(child(bar, "microphoneLabel").text, "Muted")
            const picker = child(bar, "microphonePicker")
            compare(picker.Accessible.name, "Microphone muted")
            verify(UiTest.colorNear(picker.background.border.color, Qt.rgba(Style.orange.r, Style.orange.g, Style.orange.b, 0.9)))
            for (let i = 0; i < 3; ++i)
                compare(child(bar, "level" + i).color.a.toFixed(2), "0.28")
            UiTest.shoot(bar, "OverlayRecorderView", "muted")
        }

        function test_alarmBordersAndBanner() {
            const bar = makeBar({ alarmSeverity: "critical", alarmCount: 3, alarmCode: "microphoneZeros",
                                  alarmTitle: "Your microphone is sending silence", alarmDetail: "No sound for 30 s",
                                  microphoneStatus: "lost", systemStatus: "live" })
            const border = child(bar, "alarmBorder")
            verify(border.visible)
            compare(border.border.width, 2)
            verify(UiTest.colorNear(border.border.color, Style.red))
            // The alarm views' own banner, under the bar, names the alarm and counts the others.
            const banner = child(bar, "alarmBanner")
            verify(banner.visible)
            compare(banner.severity, "critical")
            compare(banner.otherCount, 2)
            compare(child(banner, "title").text, RecordingAlarmViews.bannerTitle("Your microphone is sending silence", 2))
            compare(child(banner, "detail").text, "No sound for 30 s")
            mouseClick(child(banner, "details"))
            compare(bar.model.actions(), ["alarmDetails"])
            // The sources' indicators, in the bar's look, from the alarm centre's statuses.
            const indicators = child(bar, "sourceIndicators")
            compare(indicators.look, "overlay")
            compare(indicators.microphoneStatus, "lost")
            compare(indicators.systemStatus, "live")
            UiTest.shoot(bar, "OverlayRecorderView", "critical")
            bar.model.set({ alarmSeverity: "warning", alarmCount: 1, alarmDetail: "Dropped 2 s" })
            verify(UiTest.colorNear(border.border.color, Style.orange))
            compare(banner.otherCount, 0)
            compare(child(banner, "detail").text, "Dropped 2 s")
            UiTest.shoot(bar, "OverlayRecorderView", "warning")
            bar.model.set({ alarmSeverity: "", alarmCount: 0 })
            verify(!border.visible)
            verify(!banner.visible)
        }

        // A button's tooltip shows in a window of its own beside the bar's, never over the bar's
        // controls; a press puts it away until the pointer leaves, and the pointer resting on the
        // button while the question it brought up is open does not bring it back; back over the
        // button, the tooltip shows again.
        function test_aPressPutsTheTooltipAwayUntilThePointerLeaves() {
            const bar = makeBar()
            const discard = child(bar, "discardButton")
            mouseMove(discard, discard.width / 2, discard.height / 2)
            tryVerify(() => discard.tip.shown, 3000, "the tooltip shows")
            const tip = discard.tip.tipWindow, window = bar.Window.window
            verify(tip.y >= window.y + window.height || tip.y + tip.height <= window.y,
                   "above or below the bar's window: " + tip.y + " against " + window.y + "+" + window.height)
            compare(tip.text, "Discard recording (asks first; nothing is processed)")
            mouseClick(discard)
            verify(child(bar, "discardConfirmation").visible)
            verify(!discard.tip.shown, "the press put the tooltip away")
            verify(!tip.visible, "the tooltip is gone")
            // The question's row came in under the pointer's rest: the tooltip stays away.
            mouseMove(discard, discard.width / 2 + 1, discard.height / 2)
            wait(discard.tip.delay + 200)
            verify(!discard.tip.shown, "still away while the pointer rests on the button")
            mouseMove(bar, 4, 4)
            tryVerify(() => !discard.hovered)
            mouseMove(discard, discard.width / 2, discard.height / 2)
            tryVerify(() => discard.tip.shown, 3000, "back over the button, the tooltip shows again")
            mouseMove(bar, 4, 4)
            tryVerify(() => !discard.tip.shown)
        }

        function test_discardTakesTwoPresses() {
            const bar = makeBar()
            const discard = child(bar, "discardButton")
            const question = child(bar, "discardConfirmation")
            verify(!question.visible)
            mouseClick(discard)
            verify(question.visible)
            compare(discard.systemImage, "trash.fill")
            compare(discard.role, "warning")
            compare(child(bar, "discardQuestion").text, "Discard this recording? It goes to the Trash unprocessed.")
            UiTest.shoot(bar, "OverlayRecorderView", "discard question")
            mouseClick(discard)
            verify(!question.visible)
            compare(bar.model.actions(), [], "nothing discarded by the button")

            mouseClick(discard)
            mouseClick(child(bar, "keepRecording"))
            verify(!question.visible)
            compare(bar.model.actions(), [])

            mouseClick(discard)
            waitForRendering(bar)
            mouseClick(child(bar, "confirmDiscard"))
            compare(bar.model.actions(), ["discard"])
            verify(!question.visible)
        }

        function test_theHideButtonWhileARecordingProblemLasts() {
            const bar = makeBar()
            const hide = child(bar, "hideButton")
            verify(hide.enabled)
            compare(hide.opacity, 1)
            compare(hide.help, "Hide overlay (Ctrl+Alt+O to show again)")
            bar.model.set({ liveAlarm: true, alarmSeverity: "critical", alarmCount: 2 })
            verify(!hide.enabled)
            compare(hide.opacity, 0.4)
            compare(hide.help, "The overlay stays up while a recording problem lasts")
            compare(hide.Accessible.name, "The overlay stays up while a recording problem lasts")
            mouseClick(hide)
            compare(bar.model.actions(), [])
        }

        function test_buttonsFollowWhatIsAvailable() {
            const bar = makeBar({ discard: false })
            verify(!child(bar, "discardButton").visible)
            verify(!child(bar, "liveButton").visible, "no Whisper model downloaded")
            bar.model.set({ models: true, streaming: true })
            verify(child(bar, "liveButton").visible)
            compare(child(bar, "liveButton").help, "Stop live transcript")
            compare(child(bar, "liveButton").role, "active")
        }

        // The microphone and folder menus read in either scheme, also after a change while open
        // (their entries kept the light scheme's dark text on the dark menu).
        function test_menusFollowTheScheme() {
            const bar = makeBar({ folders: ["Team Meetings", "Board"], activeFolder: "team-meetings" })
            const microphones = child(bar, "microphoneMenu")
            mouseClick(child(bar, "microphonePicker"))
            tryVerify(() => microphones.opened)
            compare(UiTest.schemeFaults(microphones), "")
            UiTest.shoot(microphones.contentItem, "OverlayRecorderView", "microphone-menu")
            microphones.close()
            tryVerify(() => !microphones.visible)

            const picker = child(bar, "folderPicker")
            verify(picker.visible, "the folder picker shows")
            const folders = child(picker, "folderMenu")
            mouseClick(picker)
            tryVerify(() => folders.opened)
            compare(UiTest.schemeFaults(folders), "")
            folders.close()
            tryVerify(() => !folders.visible)
        }

        // The microphone menu is as wide as its longest device name, within the room right of the
        // picker, and a name longer than that wraps: the menu cut the names at 240 pixels.
        function test_theMicrophoneMenuShowsWholeNames() {
            const longName = "Razer Seiren Mini USB Condenser Microphone Analog Stereo"
            const longer = "HD Pro Webcam C920 Digital Stereo (IEC958) " + "with a very long name ".repeat(4)
            const bar = makeBar({ devices: ["Built-in Microphone", longName, longer] })
            const picker = child(bar, "microphonePicker")
            const menu = child(picker, "microphoneMenu")
            mouseClick(picker)
            tryVerify(() => menu.opened)
            waitForRendering(menu.contentItem)
            const entry = entryTitled(menu.contentItem, longName)
            const longerEntry = entryTitled(menu.contentItem, longer)
            verify(entry && longerEntry, "both devices are offered")
            const text = findChild(entry, "choiceText")
            compare(text.lineCount, 1, "the long name on one line")
            verify(!text.truncated && text.contentWidth <= text.width - text.leftPadding - text.rightPadding + 0.5,
                   "the long name whole: " + text.contentWidth + " in " + text.width)
            const longerText = findChild(longerEntry, "choiceText")
            verify(longerText.lineCount >= 2 && !longerText.truncated, "the longest name wraps, whole")
            const right = menu.contentItem.mapToItem(null, menu.contentItem.width, 0).x
            verify(right <= root.Window.width, "the menu stays in the window: " + right)
            UiTest.shoot(menu.contentItem, "OverlayRecorderView", "microphone-menu-long-names")
            menu.close()
            tryVerify(() => !menu.visible)
        }

        // Each menu entry reaches the engine and closes its menu: a microphone, the mute toggle and
        // a folder (the entries' handlers once named their menu by a name the entry's own type
        // already uses, and stopped before choosing).
        function test_menuEntriesActAndCloseTheirMenu() {
            const cases = [
                { menu: "microphoneMenu", picker: "microphonePicker", entry: "USB Headset", action: "microphone:" },
                { menu: "microphoneMenu", picker: "microphonePicker", entry: "muteItem", action: "mute:" },
                { menu: "folderMenu", picker: "folderPicker", entry: "Board", action: "folder:board" },
            ]
            for (const c of cases) {
                const bar = makeBar({ folders: ["Team Meetings", "Board"], activeFolder: "team-meetings",
                                      devices: ["Built-in Microphone", "USB Headset"] })
                const picker = child(bar, c.picker)
                const menu = child(picker, c.menu)
                mouseClick(picker)
                tryVerify(() => menu.opened, 5000, c.menu + " opens")
                const entry = findChild(menu.contentItem, c.entry) || entryTitled(menu.contentItem, c.entry)
                verify(entry, c.entry + " is offered")
                mouseClick(entry)
                tryVerify(() => !menu.visible, 5000, c.entry + " closes its menu")
                verify(bar.model.actions().some(action => action.startsWith(c.action)),
                       c.entry + " reached the model: " + bar.model.actions())
                bar.destroy()
            }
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

        // The bar's folder menu, a long list, by the keyboard: the keys go to the checked folder,
        // Down reaches a folder scrolled out of sight and brings it in, Return chooses it.
        function test_theFolderMenuByTheKeyboard() {
            const names = []
            for (let i = 0; i < 40; ++i)
                names.push("Folder " + i)
            const bar = makeBar({ folders: names, activeFolder: "folder-0" })
            const picker = child(bar, "folderPicker")
            const menu = child(picker, "folderMenu")
            picker.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryVerify(() => menu.opened)
            const list = child(menu.contentItem, "folderList")
            const focusedIndex = () => {
                for (let i = 0; i < list.count; ++i) {
                    const item = list.itemAtIndex(i)
                    if (item && item.activeFocus)
                        return i
                }
                return -1
            }
            tryVerify(() => focusedIndex() >= 0, 5000, "a folder holds the keys once the menu opens")
            const start = focusedIndex()
            verify(list.itemAtIndex(start).checked, "the checked folder holds them")
            const steps = 30
            for (let i = 0; i < steps; ++i)
                keyClick(Qt.Key_Down)
            const reached = focusedIndex()
            compare(reached, (start + steps) % list.count)
            const item = list.itemAtIndex(reached)
            const top = item.mapToItem(list, 0, 0).y
            verify(top >= 0 && top + item.height <= list.height + 1, "the folder reached is in sight")
            keyClick(Qt.Key_Return)
            tryVerify(() => !menu.visible, 5000, "Return closes the menu")
            verify(bar.model.actions().some(action => action === "folder:" + item.text.toLowerCase().replace(" ", "-")),
                   "Return chose " + item.text + ": " + bar.model.actions())
        }

        function test_compactFolderAndLanguageControls() {
            const bar = makeBar({ folders: ["Team Meetings"], activeFolder: "team-meetings", mode: "whisper", language: "en" })
            const toggle = child(bar, "compactToggle")
            verify(toggle.visible)
            verify(toggle.enabled)
            compare(toggle.Accessible.name, "Compact folder and language controls")
            compare(child(bar, "compactFolderPicker").Accessible.name, "Recording folder: Team Meetings")
            verify(child(bar, "language-en").checked)
            UiTest.shoot(bar, "OverlayRecorderView", "folder and language")
            mouseClick(toggle)
            compare(bar.model.actions(), ["compact:1"])
            tryCompare(child(bar, "compactChip"), "opacity", 1)
            compare(child(bar, "chipFolder").text, "Team")
            compare(child(bar, "chipLanguage").text, "EN")
            UiTest.shoot(bar, "OverlayRecorderView", "compact")
            mouseClick(child(bar, "compactChip"))
            compare(bar.model.actions(), ["compact:1", "compact:0"])

            // Too narrow a screen: compact, and the toggle cannot undo it.
            bar.model.set({ screenWidth: 700 })
            verify(bar.model.isControlsCompact)
            verify(!toggle.enabled)
            compare(toggle.Accessible.name, "Controls are compact because this screen is narrow")
        }

        function test_theNoticeAndItsDismissal() {
            const bar = makeBar({ calendar: "Calendar sync failed" })
            const notice = child(bar, "notice")
            verify(notice.visible)
            compare(notice.message, "Calendar sync failed")
            compare(notice.actionHelp, "Open Calendar settings")
            UiTest.shoot(bar, "OverlayRecorderView", "notice")
            mouseClick(findChild(notice, "action"))
            compare(bar.model.actions(), ["settings"])
            mouseClick(findChild(notice, "dismiss"))
            verify(!notice.visible)
        }

        function test_theTagsPanelOpensUnderTheBar() {
            const bar = makeBar()
            const panel = child(bar, "tagsPanel")
            verify(!panel.visible)
            mouseClick(child(bar, "tagsButton"))
            verify(panel.visible)
            compare(child(bar, "tagsButton").systemImage, "tag.fill")
            compare(child(bar, "tagField").placeholderText, "add tag...")
            compare(child(bar, "personField").placeholderText, "add person...")
            child(bar, "tagField").forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Return)
            tryCompare(bar.model.tagsPeople, "panelStatus", "Tag not saved: no session is being recorded")
            verify(child(bar, "panelStatus").visible)
            UiTest.shoot(bar, "OverlayRecorderView", "tags")
        }
    }
}
