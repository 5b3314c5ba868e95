// The Advanced page's six cards: meeting detection, notifications, recording alarms, transcript
// output, diagnostics and privacy, and the system card with the command-line tool, the version
// and the reset.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property AdvancedSettingsModel model
    // The recording alarms section's model.
    property RecordingAlarmSettingsSectionModel alarms: null

    spacing: 16

    ColumnLayout {
        objectName: "advancedCards"
        Layout.fillWidth: true
        spacing: 14

        SettingsCard {
            objectName: "meetingDetection"
            Layout.fillWidth: true
            ColumnLayout {
                anchors.fill: parent
                spacing: 10
                SettingsSubsectionHeader {
                    Layout.fillWidth: true
                    title: "Meeting Detection"
                    subtitle: "Automation for call alerts and reminders"
                    systemImage: "video.fill"
                }
                SettingsToggleRow {
                    title: "Detect meetings"
                    subtitle: "Alert when camera activates during a video call."
                    symbol: "video.fill"
                    checked: root.model.meetingDetectionEnabled
                    onToggled: on => root.model.meetingDetectionEnabled = on
                }
                SettingsToggleRow {
                    title: "Missed meeting reminders"
                    subtitle: "Alert when a calendar meeting started and you have not joined."
                    symbol: "calendar.badge.exclamationmark"
                    checked: root.model.missedMeetingAlertsEnabled
                    onToggled: on => root.model.missedMeetingAlertsEnabled = on
                }
                SettingsInsetRow {
                    contentItem: RowLayout {
                        spacing: 10
                        SettingsSymbolTile {
                            symbol: "timer"
                            tint: Style.secondaryText
                            fill: Style.insetFill
                            radius: Style.rowRadius
                        }
                        SettingsTitleBlock {
                            Layout.fillWidth: true
                            title: "Alert timeout"
                            detail: "Auto-snooze meeting alerts after this time."
                        }
                        SchemeTextField {
                            objectName: "alertTimeout"
                            Layout.preferredWidth: 60
                            text: root.model.meetingAlertTimeoutText
                            placeholderText: "seconds"
                            font: Style.monospacedFont(13)
                            horizontalAlignment: TextInput.AlignRight
                            onEditingFinished: {
                                root.model.meetingAlertTimeoutText = text;
                                text = Qt.binding(() => root.model.meetingAlertTimeoutText);
                            }
                            Accessible.name: "Alert timeout in seconds"
                        }
                        Text {
                            text: "sec"
                            font: Style.footnoteFont
                            color: Style.secondaryText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }
        }

        SettingsSectionCard {
            objectName: "notifications"
            symbol: "bell.badge.fill"
            title: "Notifications"
            subtitle: "What Murmelvane tells you once a meeting is done"
            tint: Style.orange
            SettingsToggleRow {
                title: "Notify when a meeting is ready"
                subtitle: "A notification when the transcript or recap is done. Errors and recording alarms always notify."
                symbol: "bell"
                checked: root.model.meetingReadyNotificationsEnabled
                onToggled: on => root.model.meetingReadyNotificationsEnabled = on
            }
        }

        SettingsSectionCard {
            objectName: "recordingAlarms"
            symbol: "exclamationmark.triangle.fill"
            title: "Recording Alarms"
            subtitle: "How you find out at once when something is not being recorded"
            tint: Style.red
            // Made only once there is a model for it: the section has no state of its own.
            Loader {
                id: alarmSection
                objectName: "alarmSection"
                Layout.fillWidth: true
                Component.onCompleted: {
                    if (root.alarms)
                        alarmSection.setSource("RecordingAlarmSettingsSection.qml", { model: root.alarms })
                }
            }
        }

        SettingsSectionCard {
            objectName: "transcriptOutput"
            symbol: "text.bubble.fill"
            title: "Transcript Output"
            subtitle: "Improve recap speaker accuracy with optional labels"
            tint: Style.purple
            SettingsToggleRow {
                title: "Local/Remote diarization"
                subtitle: "Helps recaps tell who spoke by adding Local, Remote and Overlap labels. Saves no extra audio."
                symbol: "person.2.fill"
                badge: "BETA"
                checked: root.model.channelActivityEnabled
                onToggled: on => root.model.channelActivityEnabled = on
            }
            SettingsHairline {}
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                SettingsToggleRow {
                    title: "Call speaker names"
                    subtitle: "Reads participant names and active speaker from Zoom, Google Meet, Teams, and Webex windows using Accessibility. No bots, no extra audio."
                    symbol: "person.wave.2.fill"
                    badge: "BETA"
                    checked: root.model.callSpeakerIdentificationEnabled
                    onToggled: on => root.model.callSpeakerIdentificationEnabled = on
                }
                RowLayout {
                    objectName: "accessibilityHint"
                    visible: root.model.showsAccessibilityHint
                    Layout.fillWidth: true
                    Layout.leftMargin: 38
                    spacing: 8
                    SymbolIcon {
                        symbol: "hand.raised.fill"
                        size: Style.symbolSize(11)
                        color: Style.orangeText
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "Requires Accessibility permission to read call windows."
                        font: Style.captionFont
                        color: Style.secondaryText
                        wrapMode: Text.WordWrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    SchemeButton {
                        text: "Grant Access"
                        font: Style.caption2Font
                        onClicked: root.model.grantAccessibility()
                        Accessible.name: text
                    }
                }
            }
            SettingsHairline {}
            ColumnLayout {
                objectName: "voiceDiarization"
                Layout.fillWidth: true
                spacing: 8
                Component.onCompleted: root.model.diarizationGroupShown()
                SettingsToggleRow {
                    title: "Remote voice diarization"
                    subtitle: "Separates multiple remote speakers locally by voice, even when call windows are minimized. The audio never leaves this computer."
                    symbol: "waveform.badge.magnifyingglass"
                    badge: "BETA"
                    checked: root.model.voiceDiarizationEnabled
                    onToggled: on => root.model.voiceDiarizationEnabled = on
                }
                RowLayout {
                    objectName: "diarizationStatus"
                    Layout.fillWidth: true
                    Layout.leftMargin: 38
                    spacing: 8
                    ProgressBar {
                        visible: root.model.diarizationModelState === "downloading"
                        Layout.maximumWidth: 160
                        Layout.fillWidth: true
                        value: root.model.diarizationProgress
                        Accessible.name: "Downloading the voice model"
                    }
                    SymbolIcon {
                        visible: root.model.diarizationModelState !== "downloading"
                        symbol: root.model.diarizationModelState === "ready" ? "checkmark.circle.fill" : "arrow.down.circle"
                        size: Style.symbolSize(11)
                        color: root.model.diarizationModelState === "ready" ? Style.greenText : Style.secondaryText
                    }
                    Text {
                        Layout.fillWidth: true
                        text: root.model.diarizationModelState === "downloading" ? root.model.diarizationProgressText
                            : root.model.diarizationModelState === "ready" ? "Local voice model ready (~15 MB)"
                            : "Downloads automatically (~15 MB, kept on this computer) when Whisper is active."
                        font: Style.captionFont
                        color: Style.secondaryText
                        wrapMode: Text.WordWrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    SettingsHoverButton {
                        visible: root.model.diarizationModelState === "ready"
                        enabled: root.model.canRemoveDiarizationModel
                        text: "Remove"
                        font: Style.captionFont
                        onClicked: root.model.removeDiarizationModel()
                    }
                    SchemeButton {
                        visible: root.model.diarizationModelState === "notDownloaded"
                        text: "Download (~15 MB)"
                        font: Style.caption2Font
                        onClicked: root.model.downloadDiarizationModel()
                        Accessible.name: text
                    }
                }
                Text {
                    visible: root.model.diarizationError.length > 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 38
                    text: root.model.diarizationError
                    font: Style.captionFont
                    color: Style.redText
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        SettingsSectionCard {
            objectName: "diagnosticsPrivacy"
            symbol: "stethoscope"
            title: "Diagnostics & Privacy"
            subtitle: "Local troubleshooting logs and optional anonymous reliability metrics"
            tint: Style.teal
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                SettingsInsetRow {
                    contentItem: RowLayout {
                        spacing: 10
                        SettingsSymbolTile {
                            symbol: "doc.zipper"
                            tint: Style.teal
                        }
                        SettingsTitleBlock {
                            Layout.fillWidth: true
                            title: "Local diagnostics bundle"
                            detail: "Exports redacted logs (known secrets and error details removed), update history, and session health without audio, transcripts or meeting text."
                        }
                        Item {
                            Layout.minimumWidth: 10
                        }
                        SettingsHoverButton {
                            text: "Open Logs"
                            systemImage: "folder"
                            onClicked: root.model.openLogsFolder()
                        }
                        SettingsHoverButton {
                            objectName: "exportButton"
                            text: root.model.exportButtonTitle
                            systemImage: "square.and.arrow.up"
                            enabled: !root.model.isExportingDiagnostics
                            onClicked: root.model.exportRedactedDiagnostics()
                        }
                    }
                }
                Text {
                    objectName: "exportStatus"
                    visible: root.model.diagnosticsExportStatus.length > 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                    text: root.model.diagnosticsExportStatus
                    font: Style.captionFont
                    color: Style.secondaryText
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                SettingsInsetRow {
                    contentItem: RowLayout {
                        spacing: 10
                        SettingsSymbolTile {
                            symbol: "desktopcomputer"
                            tint: Style.teal
                        }
                        SettingsTitleBlock {
                            Layout.fillWidth: true
                            title: "Screen geometry"
                            detail: "Copies where the floating panels are placed on this screen, then marks that place across the top of the screen for 20 seconds."
                        }
                        Item {
                            Layout.minimumWidth: 10
                        }
                        SettingsHoverButton {
                            objectName: "copyScreenGeometry"
                            text: "Copy Geometry"
                            systemImage: "doc.on.doc"
                            onClicked: root.model.copyScreenGeometry()
                        }
                    }
                }
            }
            SettingsHairline {}
            SettingsToggleRow {
                title: "Share anonymous reliability diagnostics"
                subtitle: "Off by default. Sends only anonymous error codes, overlay/update health, and speaker detection counters — never audio, transcripts, names, or meeting titles."
                symbol: "chart.bar.xaxis"
                checked: root.model.anonymousTelemetryEnabled
                onToggled: on => root.model.anonymousTelemetryEnabled = on
            }
        }

        SettingsSectionCard {
            objectName: "system"
            symbol: "desktopcomputer"
            title: "System"
            subtitle: "CLI install, version and default recovery"
            tint: Style.blue
            ColumnLayout {
                objectName: "commandLine"
                Layout.fillWidth: true
                spacing: 10
                SettingsSubsectionHeader {
                    Layout.fillWidth: true
                    title: "Command Line Interface"
                    subtitle: "Terminal command and install status"
                    systemImage: "terminal"
                }
                SettingsInsetRow {
                    id: cliStatus
                    // A plain child, not the content item: its rows reach their data by id.
                    ColumnLayout {
                        width: cliStatus.availableWidth
                        spacing: 6
                        Repeater {
                            model: [
                                { label: "Bundled", value: root.model.cliBundledText, warns: root.model.cliBundledWarns },
                                { label: "App-managed", value: root.model.cliManagedText, warns: root.model.cliManagedWarns },
                                { label: "Shell", value: root.model.cliShellText, warns: root.model.cliShellWarns }
                            ]
                            delegate: RowLayout {
                                id: statusRow
                                required property var modelData
                                Layout.fillWidth: true
                                spacing: 8
                                Text {
                                    Layout.preferredWidth: 84
                                    Layout.alignment: Qt.AlignBaseline
                                    text: statusRow.modelData.label
                                    font: Style.footnoteFont
                                    color: Style.secondaryText
                                    Accessible.ignored: true
                                }
                                TextInput {
                                    Layout.fillWidth: true
                                    Layout.alignment: Qt.AlignBaseline
                                    text: statusRow.modelData.value
                                    readOnly: true
                                    selectByMouse: true
                                    clip: true
                                    font: Style.captionMonospacedFont
                                    color: statusRow.modelData.warns ? Style.orangeText : Style.secondaryText
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: statusRow.modelData.label + ": " + text
                                }
                            }
                        }
                    }
                }
                Pane {
                    id: advice
                    objectName: "cliRecommendation"
                    readonly property var card: root.model.cliRecommendation
                    readonly property color tint: card.tint === "orange" ? Style.orange : Style.green
                    visible: card.title !== undefined
                    Layout.fillWidth: true
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 8
                    bottomPadding: 8
                    background: Item {
                        Rectangle {
                            anchors.fill: parent
                            radius: Style.cardRadius
                            color: Style.cardFill
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: Style.chipRadius
                            color: Qt.rgba(advice.tint.r, advice.tint.g, advice.tint.b, 0.07)
                            border.width: 1
                            border.color: Qt.rgba(advice.tint.r, advice.tint.g, advice.tint.b, 0.24)
                        }
                    }
                    contentItem: RowLayout {
                        spacing: 8
                        SymbolIcon {
                            Layout.alignment: Qt.AlignTop
                            Layout.preferredWidth: 14
                            symbol: advice.card.icon ?? ""
                            size: Style.symbolSize(13)
                            color: advice.tint
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: advice.card.title ?? ""
                                font: Style.footnoteSemibold
                                color: Style.readable(advice.tint)
                                wrapMode: Text.WordWrap
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            Text {
                                Layout.fillWidth: true
                                text: advice.card.message ?? ""
                                font: Style.captionFont
                                color: Style.secondaryText
                                wrapMode: Text.WordWrap
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                    }
                }
                TextEdit {
                    objectName: "cliMessage"
                    visible: text.length > 0
                    Layout.fillWidth: true
                    text: root.model.cliMessage
                    readOnly: true
                    selectByMouse: true
                    wrapMode: Text.WordWrap
                    font: Style.captionFont
                    color: root.model.cliMessageIsFailure ? Style.redText : Style.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                SettingsInsetRow {
                    contentItem: RowLayout {
                        spacing: 10
                        SettingsSymbolTile {
                            symbol: "terminal"
                        }
                        SettingsTitleBlock {
                            Layout.fillWidth: true
                            title: "App-managed CLI"
                            detail: root.model.cliActionDetail
                        }
                        SettingsHoverButton {
                            objectName: "installCLI"
                            text: root.model.installButtonTitle
                            systemImage: "arrow.down.circle"
                            enabled: root.model.installEnabled
                            onClicked: root.model.installCLI()
                        }
                        SettingsHoverButton {
                            objectName: "refreshCLI"
                            text: root.model.refreshButtonTitle
                            systemImage: "arrow.clockwise"
                            enabled: root.model.refreshEnabled
                            onClicked: root.model.refreshCLI()
                        }
                        BusyIndicator {
                            visible: root.model.cliBusy
                            running: visible
                            implicitWidth: 16
                            implicitHeight: 16
                            Accessible.name: "Working"
                        }
                    }
                }
            }
            SettingsHairline {}
            SettingsInsetRow {
                contentItem: RowLayout {
                    spacing: 10
                    SettingsSymbolTile {
                        symbol: "app.badge"
                        tint: Style.secondaryText
                        fill: Style.insetFill
                        radius: Style.rowRadius
                    }
                    SettingsTitleBlock {
                        Layout.fillWidth: true
                        title: "Version"
                        detail: root.model.versionText
                        detailSelectable: true
                    }
                    SettingsHoverButton {
                        text: "Check for Updates..."
                        onClicked: root.model.checkForUpdates()
                    }
                }
            }
            Pane {
                objectName: "resetRow"
                Layout.fillWidth: true
                padding: 10
                background: Rectangle {
                    radius: Style.chipRadius
                    color: Qt.rgba(Style.red.r, Style.red.g, Style.red.b, 0.045)
                    border.width: 1
                    border.color: Qt.rgba(Style.red.r, Style.red.g, Style.red.b, 0.14)
                }
                contentItem: RowLayout {
                    spacing: 10
                    SettingsSymbolTile {
                        symbol: "arrow.counterclockwise"
                        tint: Style.red
                    }
                    SettingsTitleBlock {
                        Layout.fillWidth: true
                        title: "Reset advanced defaults"
                        detail: "Restores automation, recording and diagnostic defaults."
                    }
                    SettingsHoverButton {
                        text: "Reset"
                        isDestructive: true
                        tint: Style.red
                        onClicked: root.model.resetAdvancedDefaults()
                    }
                }
            }
        }
    }
}
