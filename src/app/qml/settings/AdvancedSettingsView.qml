// The advanced settings in one of three scopes: "recording" (the transcription engine, live
// transcript backup and the audio mix), "storage" (the data location) and "advanced" (six cards:
// meeting detection, notifications, recording alarms, transcript output, diagnostics and privacy,
// and the system card with the command-line tool, the version and the reset).
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property AdvancedSettingsModel model
    // The recording alarms section's model; the advanced scope only.
    property RecordingAlarmSettingsSectionModel alarms: null

    spacing: 16

    // MARK: Pieces

    component IconTile: Item {
        id: tile
        property string symbol
        property color tint: Style.accent
        property color fill: Qt.rgba(tint.r, tint.g, tint.b, 0.1)
        property real radius: Style.tileRadius
        property real symbolSize: 15
        implicitWidth: 28
        implicitHeight: 28
        Rectangle {
            anchors.fill: parent
            radius: tile.radius
            color: tile.fill
        }
        SymbolIcon {
            anchors.centerIn: parent
            symbol: tile.symbol
            size: Style.symbolSize(tile.symbolSize)
            color: tile.tint
        }
    }

    component InsetRow: Pane {
        Layout.fillWidth: true
        padding: 10
        background: Item {
            Rectangle {
                anchors.fill: parent
                radius: Style.rowRadius
                color: Style.insetFill
            }
            Rectangle {
                anchors.fill: parent
                radius: Style.chipRadius
                color: "transparent"
                border.width: 1
                border.color: Style.cardStroke
            }
        }
    }

    component Hairline: Item {
        Layout.fillWidth: true
        implicitHeight: 5
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 1
            color: Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.07)
        }
    }

    component TitleBlock: ColumnLayout {
        id: block
        property string title
        property string detail
        property bool detailSelectable: false
        spacing: 2
        Text {
            Layout.fillWidth: true
            text: block.title
            font: Style.footnoteSemibold
            color: Style.primaryText
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        TextEdit {
            Layout.fillWidth: true
            text: block.detail
            visible: text.length > 0
            readOnly: true
            selectByMouse: block.detailSelectable
            font: Style.captionFont
            color: Style.secondaryText
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    component ToggleRow: InsetRow {
        id: toggleRow
        property string title
        property string subtitle
        property string symbol
        property string badge
        property bool checked
        signal toggled(bool on)
        contentItem: RowLayout {
            spacing: 10
            IconTile {
                symbol: toggleRow.symbol
                tint: toggleRow.checked ? Style.accent : Style.secondaryText
                fill: toggleRow.checked ? Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.1)
                                        : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.05)
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                RowLayout {
                    spacing: 6
                    Text {
                        text: toggleRow.title
                        font: Style.footnoteSemibold
                        color: Style.primaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Label {
                        visible: toggleRow.badge.length > 0
                        text: toggleRow.badge
                        font: Style.font(10, Font.DemiBold)
                        color: Style.purpleText
                        leftPadding: 5
                        rightPadding: 5
                        topPadding: 2
                        bottomPadding: 2
                        background: Rectangle {
                            radius: height / 2
                            color: Qt.rgba(Style.purple.r, Style.purple.g, Style.purple.b, 0.12)
                        }
                        Accessible.name: text
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: toggleRow.subtitle
                    font: Style.captionFont
                    color: Style.secondaryText
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            SchemeSwitch {
                isOn: toggleRow.checked
                onToggled: toggleRow.toggled(checked)
                Accessible.name: toggleRow.title
            }
        }
    }

    component SectionCard: Pane {
        id: card
        property string symbol
        property string title
        property string subtitle
        property color tint: Style.accent
        default property alias cardContent: body.data
        Layout.fillWidth: true
        padding: 16
        background: Rectangle {
            radius: Style.cardRadius
            color: Style.cardFill
            border.width: 1
            border.color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.16)
        }
        // A plain child, not the content item: the body below is reached by id.
        ColumnLayout {
            width: card.availableWidth
            spacing: 12
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                IconTile {
                    symbol: card.symbol
                    tint: card.tint
                    fill: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.12)
                    radius: Style.rowRadius
                    symbolSize: 14
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1
                    Text {
                        Layout.fillWidth: true
                        text: card.title
                        font: Style.subheadlineSemibold
                        color: Style.primaryText
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        Layout.fillWidth: true
                        text: card.subtitle
                        font: Style.captionFont
                        color: Style.secondaryText
                        wrapMode: Text.WordWrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
            ColumnLayout {
                id: body
                Layout.fillWidth: true
                spacing: 12
            }
        }
    }

    component WarningCard: Pane {
        id: warning
        property string title
        property string message
        Layout.fillWidth: true
        padding: 10
        background: Item {
            SettingsWarningCardBackground {
                anchors.fill: parent
            }
            Rectangle {
                anchors.fill: parent
                radius: Style.chipRadius
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(Style.orange.r, Style.orange.g, Style.orange.b, 0.22)
            }
        }
        contentItem: RowLayout {
            spacing: 8
            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 14
                symbol: "exclamationmark.triangle.fill"
                size: Style.symbolSize(13)
                color: Style.orangeText
            }
            SettingsNoticeText {
                Layout.fillWidth: true
                title: warning.title
                detail: warning.message
            }
        }
    }

    component MixRow: InsetRow {
        id: mixRow
        property string symbol
        property string label
        property real level
        property string percent
        signal moved(real value)
        contentItem: RowLayout {
            spacing: 10
            IconTile {
                symbol: mixRow.symbol
                tint: Style.secondaryText
                fill: Style.insetFill
                radius: Style.rowRadius
            }
            Text {
                Layout.preferredWidth: 92
                text: mixRow.label
                font: Style.footnoteSemibold
                color: Style.primaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            SchemeSlider {
                objectName: "mixLevel"
                Layout.fillWidth: true
                from: 0
                to: 1.5
                stepSize: 0.05
                value: mixRow.level
                onMoved: mixRow.moved(value)
                Accessible.name: mixRow.label + " level"
            }
            Text {
                Layout.preferredWidth: 42
                horizontalAlignment: Text.AlignRight
                text: mixRow.percent
                font: Style.captionMonospacedFont
                color: Style.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: mixRow.label + " " + text
            }
        }
    }

    // MARK: Recording scope

    ColumnLayout {
        objectName: "transcriptionEngine"
        visible: root.model.scope === "recording"
        Layout.fillWidth: true
        spacing: 10

        SettingsSubsectionHeader {
            Layout.fillWidth: true
            title: "Transcription Engine"
            subtitle: "Choose where audio is processed"
            systemImage: "waveform"
        }

        TabBar {
            objectName: "modePicker"
            Layout.fillWidth: true
            currentIndex: {
                const modes = root.model.processingModes
                for (let i = 0; i < modes.length; ++i) {
                    if (modes[i].value === root.model.processingMode)
                        return i
                }
                return -1
            }
            Accessible.name: "Mode"
            Repeater {
                model: root.model.processingModes
                delegate: SchemeTabButton {
                    id: segment
                    required property var modelData
                    text: segment.modelData.title
                    font: Style.footnoteFont
                    onClicked: root.model.processingMode = segment.modelData.value
                    Accessible.name: text
                }
            }
        }

        InsetRow {
            objectName: "modeDescription"
            contentItem: Text {
                text: root.model.modeDescription
                font: Style.captionFont
                color: root.model.modeDescriptionIsLocal ? Style.greenText : Style.secondaryText
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        WarningCard {
            objectName: "modelRequired"
            visible: root.model.showsModelRequiredWarning
            title: "Whisper model required"
            message: "Download one Whisper model below. Once it says Downloaded, select it and record again."
        }

        ColumnLayout {
            objectName: "whisperModels"
            visible: root.model.showsWhisperModels
            Layout.fillWidth: true
            Layout.topMargin: 2
            spacing: 8

            MenuSeparator {
                Layout.fillWidth: true
            }

            SettingsSubsectionHeader {
                Layout.fillWidth: true
                title: "Whisper Model"
                subtitle: "Local model used for private transcription"
                systemImage: "cpu"
            }

            Repeater {
                model: root.model.whisperModels
                delegate: Pane {
                    id: modelRow
                    required property string modelId
                    required property string name
                    required property string detail
                    required property bool recommended
                    required property bool selected
                    required property string status
                    required property real progress
                    required property string percent
                    required property bool downloadEnabled
                    required property string failure
                    Layout.fillWidth: true
                    padding: 10
                    background: Rectangle {
                        radius: Style.chipRadius
                        color: modelRow.selected ? Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.07)
                                                 : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.035)
                        border.width: 1
                        border.color: modelRow.selected ? Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.24)
                                                        : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.06)
                    }
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelRow.name + (modelRow.selected ? ", selected" : "")
                    TapHandler {
                        onTapped: root.model.selectWhisperModel(modelRow.modelId)
                    }
                    contentItem: ColumnLayout {
                        spacing: 6
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            SymbolIcon {
                                symbol: modelRow.selected ? "checkmark.circle.fill" : "circle"
                                size: Style.symbolSize(13)
                                color: modelRow.selected ? Style.accentText : Style.secondaryText
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 1
                                RowLayout {
                                    spacing: 4
                                    Text {
                                        text: modelRow.name
                                        font: modelRow.recommended ? Style.footnoteSemibold : Style.footnoteFont
                                        color: Style.primaryText
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                    }
                                    Label {
                                        visible: modelRow.recommended
                                        text: "Recommended"
                                        font: Style.font(9)
                                        color: Style.accentText
                                        leftPadding: 4
                                        rightPadding: 4
                                        topPadding: 1
                                        bottomPadding: 1
                                        background: Rectangle {
                                            radius: height / 2
                                            color: Style.alpha(Style.accent, 0.07)
                                        }
                                        Accessible.name: text
                                    }
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: modelRow.detail
                                    font: Style.captionFont
                                    color: Style.secondaryText
                                    elide: Text.ElideRight
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                            }
                            RowLayout {
                                visible: modelRow.status === "downloading"
                                spacing: 4
                                ProgressBar {
                                    Layout.preferredWidth: 80
                                    value: modelRow.progress
                                    Accessible.name: "Downloading " + modelRow.name
                                }
                                Text {
                                    Layout.preferredWidth: 30
                                    text: modelRow.percent
                                    font: Style.captionFont
                                    color: Style.secondaryText
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                            }
                            RowLayout {
                                visible: modelRow.status === "downloaded" || modelRow.status === "loaded"
                                spacing: 4
                                Text {
                                    text: modelRow.status === "loaded" ? "Loaded" : "Downloaded"
                                    font: Style.captionFont
                                    color: modelRow.status === "loaded" ? Style.greenText : Style.secondaryText
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                                SettingsHoverButton {
                                    systemImage: "trash"
                                    isDestructive: true
                                    compact: true
                                    text: ""
                                    Accessible.name: "Delete " + modelRow.name
                                    onClicked: root.model.deleteWhisperModel(modelRow.modelId)
                                }
                            }
                            SettingsHoverButton {
                                visible: modelRow.status === "download"
                                enabled: modelRow.downloadEnabled
                                text: "Download"
                                Accessible.name: "Download " + modelRow.name
                                onClicked: root.model.downloadWhisperModel(modelRow.modelId)
                            }
                        }
                        // Where the person pressed Download: why it failed and how to go on without it.
                        Text {
                            objectName: "downloadFailure"
                            visible: modelRow.failure.length > 0
                            Layout.fillWidth: true
                            text: modelRow.failure
                            font: Style.captionFont
                            color: Style.redText
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }

            InsetRow {
                objectName: "languageRow"
                contentItem: RowLayout {
                    spacing: 10
                    Text {
                        Layout.preferredWidth: 92
                        text: "Language"
                        font: Style.footnoteSemibold
                        color: Style.primaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    ComboBox {
                        model: root.model.languages
                        textRole: "title"
                        valueRole: "value"
                        currentIndex: indexOfValue(root.model.whisperLanguage)
                        onActivated: root.model.whisperLanguage = currentValue
                        Accessible.name: "Language"
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }

    MenuSeparator {
        visible: root.model.scope === "recording"
        Layout.fillWidth: true
    }

    ColumnLayout {
        objectName: "liveTranscriptBackup"
        visible: root.model.scope === "recording"
        Layout.fillWidth: true
        spacing: 10

        SettingsSubsectionHeader {
            Layout.fillWidth: true
            title: "Live Transcript Backup"
            subtitle: "Optional searchable text while recording"
            systemImage: "text.bubble"
        }

        InsetRow {
            contentItem: RowLayout {
                spacing: 10
                IconTile {
                    symbol: "text.page"
                }
                TitleBlock {
                    Layout.fillWidth: true
                    title: "Auto-start when recording begins"
                    detail: "Writes live-transcript.md during recording. Requires a downloaded Whisper model."
                }
                SchemeSwitch {
                    isOn: root.model.liveTranscriptAutoStart
                    onToggled: root.model.liveTranscriptAutoStart = checked
                    Accessible.name: "Auto-start when recording begins"
                }
            }
        }

        WarningCard {
            objectName: "liveBackupWarning"
            visible: root.model.showsLiveBackupWarning
            title: "Whisper model needed"
            message: "Auto-start is enabled, but live backup will not run until a Whisper model is downloaded."
        }
    }

    MenuSeparator {
        visible: root.model.scope === "recording"
        Layout.fillWidth: true
    }

    ColumnLayout {
        objectName: "audioMix"
        visible: root.model.scope === "recording"
        Layout.fillWidth: true
        spacing: 10

        SettingsSubsectionHeader {
            Layout.fillWidth: true
            title: "Audio Mix Levels"
            subtitle: "Balance system audio and microphone gain"
            systemImage: "slider.horizontal.3"
        }

        MixRow {
            symbol: "speaker.wave.2.fill"
            label: "System Audio"
            level: root.model.systemMixLevel
            percent: root.model.systemMixPercent
            onMoved: value => root.model.systemMixLevel = value
        }

        MixRow {
            symbol: "mic.fill"
            label: "Microphone"
            level: root.model.micMixLevel
            percent: root.model.micMixPercent
            onMoved: value => root.model.micMixLevel = value
        }
    }

    // MARK: Storage scope

    ColumnLayout {
        objectName: "dataLocation"
        visible: root.model.scope === "storage"
        Layout.fillWidth: true
        spacing: 10

        SettingsSubsectionHeader {
            Layout.fillWidth: true
            title: "Data Location"
            subtitle: "Root folder for recordings and app files"
            systemImage: "externaldrive"
        }

        InsetRow {
            contentItem: RowLayout {
                spacing: 10
                IconTile {
                    symbol: "folder.fill"
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        text: "Current Folder"
                        font: Style.footnoteSemibold
                        color: Style.primaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    MiddleElidedSelectableText {
                        objectName: "dataDirectoryPath"
                        Layout.fillWidth: true
                        // A long path takes the room left, never the buttons' room.
                        Layout.preferredWidth: 0
                        text: root.model.dataDirectoryPath
                        font: Style.captionMonospacedFont
                        color: Style.secondaryText
                    }
                }
                Item {
                    Layout.minimumWidth: 12
                }
                SettingsHoverButton {
                    objectName: "changeDataDirectory"
                    visible: root.model.canChooseDataDirectory
                    text: "Change"
                    systemImage: "folder.badge.gearshape"
                    onClicked: root.model.chooseDataDirectory()
                }
                SettingsHoverButton {
                    objectName: "openDataDirectory"
                    text: "Open"
                    systemImage: "arrow.right.circle"
                    onClicked: root.model.openDataDirectory()
                }
            }
        }

        Text {
            Layout.fillWidth: true
            text: "Existing recordings stay where they are when this changes."
            font: Style.captionFont
            color: Style.secondaryText
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    // MARK: Advanced scope

    ColumnLayout {
        objectName: "advancedCards"
        visible: root.model.scope === "advanced"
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
                ToggleRow {
                    title: "Detect meetings"
                    subtitle: "Alert when camera activates during a video call."
                    symbol: "video.fill"
                    checked: root.model.meetingDetectionEnabled
                    onToggled: on => root.model.meetingDetectionEnabled = on
                }
                ToggleRow {
                    title: "Missed meeting reminders"
                    subtitle: "Alert when a calendar meeting started and you have not joined."
                    symbol: "calendar.badge.exclamationmark"
                    checked: root.model.missedMeetingAlertsEnabled
                    onToggled: on => root.model.missedMeetingAlertsEnabled = on
                }
                InsetRow {
                    contentItem: RowLayout {
                        spacing: 10
                        IconTile {
                            symbol: "timer"
                            tint: Style.secondaryText
                            fill: Style.insetFill
                            radius: Style.rowRadius
                        }
                        TitleBlock {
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

        SectionCard {
            objectName: "notifications"
            symbol: "bell.badge.fill"
            title: "Notifications"
            subtitle: "What Murmelvane tells you once a meeting is done"
            tint: Style.orange
            ToggleRow {
                title: "Notify when a meeting is ready"
                subtitle: "A notification when the transcript or recap is done. Errors and recording alarms always notify."
                symbol: "bell"
                checked: root.model.meetingReadyNotificationsEnabled
                onToggled: on => root.model.meetingReadyNotificationsEnabled = on
            }
        }

        SectionCard {
            objectName: "recordingAlarms"
            symbol: "exclamationmark.triangle.fill"
            title: "Recording Alarms"
            subtitle: "How you find out at once when something is not being recorded"
            tint: Style.red
            // Made by URL: an inline component of this file cannot be made inside the card's own body.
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

        SectionCard {
            objectName: "transcriptOutput"
            symbol: "text.bubble.fill"
            title: "Transcript Output"
            subtitle: "Improve recap speaker accuracy with optional labels"
            tint: Style.purple
            ToggleRow {
                title: "Local/Remote diarization"
                subtitle: "Helps recaps tell who spoke by adding Local, Remote and Overlap labels. Saves no extra audio."
                symbol: "person.2.fill"
                badge: "BETA"
                checked: root.model.channelActivityEnabled
                onToggled: on => root.model.channelActivityEnabled = on
            }
            Hairline {}
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                ToggleRow {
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
            Hairline {}
            ColumnLayout {
                objectName: "voiceDiarization"
                Layout.fillWidth: true
                spacing: 8
                Component.onCompleted: {
                    if (root.model.scope === "advanced")
                        root.model.diarizationGroupShown()
                }
                ToggleRow {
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

        SectionCard {
            objectName: "diagnosticsPrivacy"
            symbol: "stethoscope"
            title: "Diagnostics & Privacy"
            subtitle: "Local troubleshooting logs and optional anonymous reliability metrics"
            tint: Style.teal
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                InsetRow {
                    contentItem: RowLayout {
                        spacing: 10
                        IconTile {
                            symbol: "doc.zipper"
                            tint: Style.teal
                        }
                        TitleBlock {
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
                InsetRow {
                    contentItem: RowLayout {
                        spacing: 10
                        IconTile {
                            symbol: "desktopcomputer"
                            tint: Style.teal
                        }
                        TitleBlock {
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
            Hairline {}
            ToggleRow {
                title: "Share anonymous reliability diagnostics"
                subtitle: "Off by default. Sends only anonymous error codes, overlay/update health, and speaker detection counters — never audio, transcripts, names, or meeting titles."
                symbol: "chart.bar.xaxis"
                checked: root.model.anonymousTelemetryEnabled
                onToggled: on => root.model.anonymousTelemetryEnabled = on
            }
        }

        SectionCard {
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
                InsetRow {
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
                InsetRow {
                    contentItem: RowLayout {
                        spacing: 10
                        IconTile {
                            symbol: "terminal"
                        }
                        TitleBlock {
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
            Hairline {}
            InsetRow {
                contentItem: RowLayout {
                    spacing: 10
                    IconTile {
                        symbol: "app.badge"
                        tint: Style.secondaryText
                        fill: Style.insetFill
                        radius: Style.rowRadius
                    }
                    TitleBlock {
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
                    IconTile {
                        symbol: "arrow.counterclockwise"
                        tint: Style.red
                    }
                    TitleBlock {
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
