// The Recording page's settings: the transcription engine (processing mode, Whisper models,
// language), the live transcript backup and the audio mix.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property RecordingEngineSettingsModel model

    spacing: 16

    ColumnLayout {
        objectName: "transcriptionEngine"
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

        SettingsInsetRow {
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

        SettingsWarningCard {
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

            // The models are one radio group: a screen reader hears each as a radio button, checked
            // for the one that transcribes, with whether it is on disk and its size, and the
            // keyboard reaches the group as one stop whose arrows move the choice among the models
            // on disk (RadioChoice). Download and Delete are stops of their own.
            ColumnLayout {
                id: modelGroup

                objectName: "whisperModelGroup"
                Layout.fillWidth: true
                spacing: 8
                Accessible.role: Accessible.Grouping
                Accessible.name: "Whisper model"

                Repeater {
                    model: root.model.whisperModels
                    delegate: Rectangle {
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
                        required property string spokenDetail
                        readonly property bool onDisk: status === "downloaded" || status === "loaded"
                        Layout.fillWidth: true
                        implicitHeight: rowContent.implicitHeight + 20
                        radius: Style.chipRadius
                        color: modelRow.selected ? Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.07)
                                                 : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.035)
                        border.width: 1
                        border.color: modelRow.selected ? Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.24)
                                                        : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.06)

                        // Round the whole row, as the choice is the row for a person.
                        FocusRing {
                            shown: choice.visualFocus
                            targetRadius: Style.chipRadius
                        }
                        // A click anywhere on the row chooses it, as on its choice.
                        TapHandler {
                            enabled: modelRow.onDisk
                            onTapped: root.model.selectWhisperModel(modelRow.modelId)
                        }
                        ColumnLayout {
                            id: rowContent
                            anchors.fill: parent
                            anchors.margins: 10
                            spacing: 6
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 8
                                RadioChoice {
                                    id: choice
                                    objectName: "modelChoice " + modelRow.modelId
                                    group: modelGroup
                                    Layout.fillWidth: true
                                    chosen: modelRow.selected
                                    // Only a model on disk can be chosen.
                                    enabled: modelRow.onDisk
                                    focusShown: false
                                    Accessible.name: modelRow.name
                                    Accessible.description: modelRow.spokenDetail
                                    onClicked: root.model.selectWhisperModel(modelRow.modelId)
                                    contentItem: RowLayout {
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
                                                    Accessible.ignored: true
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
                                                    Accessible.ignored: true
                                                }
                                            }
                                            Text {
                                                Layout.fillWidth: true
                                                text: modelRow.detail
                                                font: Style.captionFont
                                                color: Style.secondaryText
                                                elide: Text.ElideRight
                                                Accessible.ignored: true
                                            }
                                        }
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
                                    visible: modelRow.onDisk
                                    spacing: 4
                                    Text {
                                        text: modelRow.status === "loaded" ? "Loaded" : "Downloaded"
                                        font: Style.captionFont
                                        color: modelRow.status === "loaded" ? Style.greenText : Style.secondaryText
                                        Accessible.ignored: true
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
            }

            SettingsInsetRow {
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
                    SchemeComboBox {
                        model: root.model.languages
                        textRole: "title"
                        valueRole: "value"
                        currentIndex: root.model.whisperLanguageIndex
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
        Layout.fillWidth: true
    }

    ColumnLayout {
        objectName: "liveTranscriptBackup"
        Layout.fillWidth: true
        spacing: 10

        SettingsSubsectionHeader {
            Layout.fillWidth: true
            title: "Live Transcript Backup"
            subtitle: "Optional searchable text while recording"
            systemImage: "text.bubble"
        }

        SettingsInsetRow {
            contentItem: RowLayout {
                spacing: 10
                SettingsSymbolTile {
                    symbol: "text.page"
                }
                SettingsTitleBlock {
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

        SettingsWarningCard {
            objectName: "liveBackupWarning"
            visible: root.model.showsLiveBackupWarning
            title: "Whisper model needed"
            message: "Auto-start is enabled, but live backup will not run until a Whisper model is downloaded."
        }
    }

    MenuSeparator {
        Layout.fillWidth: true
    }

    ColumnLayout {
        objectName: "audioMix"
        Layout.fillWidth: true
        spacing: 10

        SettingsSubsectionHeader {
            Layout.fillWidth: true
            title: "Audio Mix Levels"
            subtitle: "Balance system audio and microphone gain"
            systemImage: "slider.horizontal.3"
        }

        SettingsMixRow {
            symbol: "speaker.wave.2.fill"
            label: "System Audio"
            level: root.model.systemMixLevel
            percent: root.model.systemMixPercent
            onMoved: value => root.model.systemMixLevel = value
        }

        SettingsMixRow {
            symbol: "mic.fill"
            label: "Microphone"
            level: root.model.micMixLevel
            percent: root.model.micMixPercent
            onMoved: value => root.model.micMixLevel = value
        }
    }
}
