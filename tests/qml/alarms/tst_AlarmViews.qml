// The four alarm views: the source capsules in both looks (colours, muting, names), the recorder
// bar's banner and the sidebar's card row with the count of other alarms, and the floating panel
// over the real alarm centre fed by the real alarm engine: an alarm after a recording, alarms while
// recording with the sources and a notification problem, the recovery notice, an alarm test, and
// Return pressing "OK".
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneUiTest
import MurmelvaneTestViews

Item {
    id: root
    width: 460
    height: 640

    ViewTestCase {
        id: testCase
        name: "AlarmViews"
        when: windowShown

        Component {
            id: card
            FloatingPanelBackground {
                padding: 12
                property alias column: column
                Column {
                    id: column
                    spacing: 10
                    width: 380
                }
            }
        }
        // The recorder column's card, where the card rows are shown.
        Component {
            id: sidebarCard
            Rectangle {
                property alias column: sidebarColumn
                implicitWidth: sidebarColumn.implicitWidth + 24
                implicitHeight: sidebarColumn.implicitHeight + 24
                color: Style.cardFill
                Column {
                    id: sidebarColumn
                    x: 12
                    y: 12
                    spacing: 10
                    width: 300
                }
            }
        }
        Component {
            id: indicators
            RecordingSourceIndicatorsView {}
        }
        Component {
            id: banner
            RecordingAlarmOverlayBanner {
                width: 380
            }
        }
        Component {
            id: cardRow
            RecordingAlarmCardRow {
                width: 300
            }
        }
        Component {
            id: panelView
            RecordingAlarmPanelView {}
        }

        function test_capsulesTellEachSourcesState() {
            const holder = createTemporaryObject(card, root)
            const overlay = createTemporaryObject(indicators, holder.column, { look: "overlay", microphoneStatus: "live",
                                                                              systemStatus: "lost", microphoneMuted: true })
            const cardLook = createTemporaryObject(indicators, holder.column, { look: "card", microphoneStatus: "lost",
                                                                               systemStatus: "off", microphoneMuted: true })
            waitForRendering(holder)
            compare(overlay.width, 34)
            // The labels are 7.5 points high in the bar and 9 in the card, measured on the screen.
            const pixels = label => label.font.pointSize * Screen.logicalPixelDensity * 25.4 / 72
            fuzzyCompare(pixels(findChild(findChild(overlay, "overlayMicrophone"), "label")), 7.5, 0.01)
            fuzzyCompare(pixels(findChild(findChild(cardLook, "cardSystem"), "label")), 9, 0.01)
            // A healthy muted microphone is struck through; a lost one is red, white and not struck.
            const liveMic = findChild(overlay, "overlayMicrophone")
            verify(findChild(liveMic, "label").font.strikeout)
            compare(liveMic.Accessible.name, "Microphone receiving audio")
            compare(liveMic.ToolTip.text, "MIC: muted")
            const lostSystem = findChild(overlay, "overlaySystem")
            // Filled deep enough for its white label.
            verify(UiTest.colorNear(lostSystem.color, Style.redFill, 3))
            compare(lostSystem.Accessible.name, "System audio no audio for over 5 seconds")
            const lostMic = findChild(cardLook, "cardMicrophone")
            verify(!findChild(lostMic, "label").font.strikeout)
            compare(findChild(lostMic, "label").color, Qt.color("white"))
            compare(lostMic.ToolTip.text, "MIC: no audio for over 5 seconds")
            const offSystem = findChild(cardLook, "cardSystem")
            compare(findChild(offSystem, "label").text, "SYSTEM")
            compare(offSystem.Accessible.name, "SYSTEM not recorded")
            compare(offSystem.ToolTip.text, "SYSTEM: not recorded")
            UiTest.shoot(holder, "AlarmViews", "indicators")
        }

        function test_bannerAndCardRowCountTheOtherAlarms() {
            const holder = createTemporaryObject(card, root)
            const one = createTemporaryObject(banner, holder.column, { code: "microphoneStalled", title: "Your microphone stopped",
                                                                      detail: "No audio\nfor 5 seconds", severity: "critical",
                                                                      otherCount: 0 })
            const three = createTemporaryObject(banner, holder.column, { code: "diskProblem", title: "Disk almost full",
                                                                        detail: "Only 200 MB left on the disk that holds the recording, and the recording needs more room than that to go on.",
                                                                        severity: "warning", otherCount: 2 })
            const sidebar = createTemporaryObject(sidebarCard, root, { y: 320 })
            const row = createTemporaryObject(cardRow, sidebar.column, { code: "diskProblem", title: "Disk almost full",
                                                                       detail: "Only 200 MB left.\nFree some space.",
                                                                       severity: "warning", otherCount: 1 })
            const alone = createTemporaryObject(cardRow, sidebar.column, { code: "appUnresponsive", title: "Murmelvane was busy",
                                                                         detail: "", severity: "critical", otherCount: 0 })
            waitForRendering(holder)
            waitForRendering(sidebar)
            compare(findChild(one, "title").text, "Your microphone stopped")
            compare(findChild(one, "detail").text, "No audio for 5 seconds")
            compare(findChild(three, "title").text, "Disk almost full  +2")
            verify(findChild(three, "detail").truncated)
            compare(one.Accessible.name, "Recording problem: Your microphone stopped. No audio\nfor 5 seconds")
            compare(findChild(row, "title").text, "Disk almost full (+1 more)")
            compare(findChild(alone, "title").text, "Murmelvane was busy")
            compare(alone.Accessible.name, "Recording problem: Murmelvane was busy. ")
            // The card row shows the whole detail, wrapped.
            verify(findChild(row, "detail").lineCount >= 2)
            let opened = 0
            one.details.connect(() => opened++)
            mouseClick(findChild(one, "details"))
            compare(opened, 1)
            UiTest.shoot(holder, "AlarmViews", "banners")
            UiTest.shoot(sidebar, "AlarmViews", "card rows")
        }

        function test_thePanelFollowsTheAlarmCentre() {
            const preview = UiTest.create("PanelViewsPreview")
            verify(preview)
            const model = preview.alarmPanelModel()
            const view = createTemporaryObject(panelView, root, { model: model })
            compare(model.state, "empty")

            // An alarm after a recording: the active state, without sources or "Show recorder".
            preview.raiseAlarm("previousRecordingInterrupted", "critical", "The last recording was cut short.")
            tryCompare(model, "state", "active")
            waitForRendering(view)
            compare(findChild(view, "title").text, "The last recording was cut")
            verify(findChild(view, "subtitle").text.startsWith("Since "))
            compare(findChild(view, "detail").text, "The last recording was cut short.")
            verify(findChild(view, "ok").visible)
            verify(!findChild(view, "showRecorder").visible)
            verify(!findChild(view, "indicators").visible)
            verify(!findChild(view, "otherAlarms").visible)
            compare(view.width, 380)
            UiTest.shoot(view, "AlarmPanel", "after-recording")
            // Return presses "OK": the interruption, only a record of what happened, leaves the book.
            view.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryCompare(model, "state", "empty")

            // While recording: two alarms, the sources, a notification problem, "Show recorder".
            preview.startRecording()
            preview.setNotificationProblem("Notifications are turned off for Murmelvane.")
            preview.raiseAlarm("microphoneStalled", "critical", "No audio from the microphone for 5 seconds.")
            preview.raiseAlarm("fileWriteStalled", "warning", "The recording file stopped growing.")
            tryVerify(() => model.otherAlarms.rowCount() === 1, 5000, "the other alarm is listed")
            tryCompare(model, "borderColorName", "red")
            waitForRendering(view)
            verify(findChild(view, "showRecorder").visible)
            verify(findChild(view, "indicators").visible)
            verify(findChild(view, "otherAlarms").visible)
            verify(findChild(view, "notificationRow").visible)
            verify(findChild(view, "settings").visible)
            // The panel is dark in either scheme, its sources too: in the light scheme their labels
            // still read on its black.
            UiTest.setDark(false)
            waitForRendering(view)
            for (const name of ["cardMicrophone", "cardSystem"]) {
                const capsule = findChild(findChild(view, "indicators"), name)
                const ratio = UiTest.contrast(findChild(capsule, "label").color, "black")
                verify(ratio >= 4.5, name + "'s label on the panel: contrast " + ratio)
            }
            UiTest.shoot(view, "AlarmPanel", "recording")

            // Both clear: the recovery notice, green and without buttons.
            preview.clearAlarm("microphoneStalled", "The microphone is back.")
            preview.clearAlarm("fileWriteStalled", "Writing again.")
            tryCompare(model, "state", "recovered")
            tryCompare(model, "detail", "Writing again.")
            compare(model.borderColorName, "green")
            compare(findChild(view, "title").text, "Recording recovered")
            verify(!findChild(view, "ok").visible)
            waitForRendering(view)
            UiTest.shoot(view, "AlarmPanel", "recovered")
            preview.stopRecording()
            model.acknowledge()
            tryCompare(model, "state", "empty")

            // An alarm test: its message, the problem in orange, and "OK" that dismisses it.
            preview.showTestResult("")
            tryCompare(model, "state", "test")
            compare(findChild(view, "title").text, "Alarm test")
            compare(findChild(view, "detail").text,
                    "Notification and this panel are working. No alarm command is configured.")
            verify(findChild(view, "testProblem").visible)
            verify(!findChild(view, "notificationRow").visible)
            waitForRendering(view)
            UiTest.shoot(view, "AlarmPanel", "test")
            mouseClick(findChild(view, "ok"))
            tryCompare(model, "state", "empty")
        }
    }
}
