// The Dictation page: the engine's status with its buttons, the Whisper model, the shortcut (captured
// by pressing it), the requirements, the paste behaviour and the glossary. Every control stores its
// change at once through the page's model.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property DictationSettingsModel model
    required property GlossaryEditorModel glossary

    spacing: 16
    Component.onCompleted: root.model.pageShown()

    component PageToggle: SchemeSwitch {
        Layout.fillWidth: true
        Accessible.name: text
    }

    component SmallButton: SchemeButton {
        font: Style.footnoteFont
        Accessible.name: text
    }

    component Line: Text {
        Layout.fillWidth: true
        font: Style.footnoteFont
        color: Style.secondaryText
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // One requirement: its dot, title and detail, and its button when it has one.
    component RequirementRow: Rectangle {
        id: requirement

        property string title
        property string detail
        property string dot
        property string button
        signal activated

        Layout.fillWidth: true
        implicitHeight: requirementContent.implicitHeight + 20
        radius: Style.rowRadius
        color: Style.insetFill

        RowLayout {
            id: requirementContent

            anchors.fill: parent
            anchors.margins: 10
            spacing: 10

            Rectangle {
                implicitWidth: 8
                implicitHeight: 8
                radius: height / 2
                color: Style.named[requirement.dot]
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Text {
                    text: requirement.title
                    font: Style.font(Style.calloutFont.pixelSize, Font.DemiBold)
                    color: Style.primaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Line {
                    objectName: requirement.title + "Detail"
                    text: requirement.detail
                }
            }

            SmallButton {
                visible: requirement.button.length > 0
                text: requirement.button
                Accessible.description: requirement.title
                onClicked: requirement.activated()
            }
        }
    }

    // Takes the keys "Change..." gets while a new shortcut is captured; the button keeps the focus.
    ShortcutCaptureArea {
        objectName: "shortcutCapture"
        Layout.preferredWidth: 1
        Layout.preferredHeight: 1
        opacity: 0
        model: root.model.capture
        target: changeShortcut
        Accessible.ignored: true
    }

    SettingsPageHeader {
        Layout.fillWidth: true
        title: "Dictation"
        subtitle: "Speak anywhere and paste into the focused app"
        systemImage: "text.cursor"
    }

    SettingsCard {
        objectName: "statusCard"
        Layout.fillWidth: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 14

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                Rectangle {
                    id: stateTile

                    readonly property color tint: Style.named[root.model.stateColor]

                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 34
                    implicitHeight: 34
                    radius: Style.rowRadius
                    color: Qt.rgba(tint.r, tint.g, tint.b, 0.10)

                    SymbolIcon {
                        anchors.centerIn: parent
                        symbol: root.model.stateSymbol
                        size: 20
                        color: stateTile.tint
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Text {
                        objectName: "statusTitle"
                        Layout.fillWidth: true
                        text: root.model.statusTitle
                        font: Style.headlineFont
                        color: Style.primaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Text {
                        objectName: "statusDetail"
                        Layout.fillWidth: true
                        text: root.model.statusDetail
                        font: Style.calloutFont
                        color: Style.secondaryText
                        wrapMode: Text.WordWrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                SmallButton {
                    objectName: "loadWhisper"
                    Layout.alignment: Qt.AlignTop
                    visible: root.model.canLoadWhisperNow
                    text: "Load Whisper"
                    ToolTip.visible: hovered
                    ToolTip.text: "Load the local Whisper model now so the first dictation paste is faster."
                    onClicked: root.model.loadWhisper()
                }

                SchemeButton {
                    objectName: "primaryButton"
                    Layout.alignment: Qt.AlignTop
                    text: root.model.primaryButtonTitle
                    highlighted: true
                    Accessible.name: text
                    onClicked: root.model.primaryAction()
                }
            }

            ProgressBar {
                objectName: "level"
                Layout.fillWidth: true
                visible: root.model.showsLevel
                from: 0
                to: 1
                value: root.model.displayLevel
                Accessible.name: "Input level"
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                visible: root.model.lastText.length > 0
                color: Style.cardStroke
            }

            RowLayout {
                Layout.fillWidth: true
                visible: root.model.lastText.length > 0
                spacing: 10

                Line {
                    objectName: "lastText"
                    text: root.model.lastText
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }

                SmallButton {
                    text: "Paste again"
                    onClicked: root.model.pasteAgain()
                }
            }
        }
    }

    SettingsCard {
        objectName: "modelCard"
        Layout.fillWidth: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 12

            SettingsSubsectionHeader {
                Layout.fillWidth: true
                title: "Whisper model"
                subtitle: "Use the Recording model or choose a separate local model for dictation"
                systemImage: "cpu"
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Text {
                        text: "Dictation model"
                        font: Style.font(Style.calloutFont.pixelSize, Font.DemiBold)
                        color: Style.primaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Line {
                        objectName: "modelSubtitle"
                        text: root.model.dictationModelSubtitle
                    }
                }

                SchemeComboBox {
                    id: modelPicker

                    objectName: "modelPicker"
                    Layout.preferredWidth: 280
                    model: root.model.modelChoices
                    textRole: "title"
                    valueRole: "value"
                    currentIndex: root.model.modelChoiceIndex
                    displayText: currentIndex < 0 ? root.model.dictationModel : currentText
                    Accessible.name: "Dictation model"
                    delegate: ItemDelegate {
                        id: choice

                        required property var modelData
                        required property int index

                        width: modelPicker.width
                        enabled: !choice.modelData.divider
                        height: choice.modelData.divider ? 9 : implicitHeight
                        text: choice.modelData.divider ? "" : choice.modelData.title
                        highlighted: modelPicker.highlightedIndex === choice.index
                        hoverEnabled: modelPicker.hoverEnabled
                        palette.text: Style.primaryText
                        palette.highlightedText: Style.primaryText
                        palette.light: Style.menuHighlight
                        palette.midlight: Style.menuPressed
                        palette.highlight: Style.accent
                        Accessible.name: text

                        Rectangle {
                            visible: choice.modelData.divider
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            height: 1
                            color: Style.cardStroke
                        }
                    }
                    onActivated: index => root.model.dictationModel = root.model.modelChoices[index].value
                }
            }

            Rectangle {
                objectName: "missingModelWarning"
                Layout.fillWidth: true
                visible: root.model.showsMissingModelWarning
                implicitHeight: warningRow.implicitHeight + 20
                radius: Style.rowRadius
                color: Qt.rgba(Style.orange.r, Style.orange.g, Style.orange.b, 0.08)

                RowLayout {
                    id: warningRow

                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 8

                    SymbolIcon {
                        symbol: "exclamationmark.triangle.fill"
                        size: 14
                        color: Style.orangeText
                    }

                    Line {
                        text: root.model.missingModelWarning
                    }

                    SmallButton {
                        text: "Open Recording"
                        onClicked: root.model.openRecording()
                    }
                }
            }
        }
    }

    SettingsCard {
        objectName: "shortcutCard"
        Layout.fillWidth: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 12

            SettingsSubsectionHeader {
                Layout.fillWidth: true
                title: "Shortcut"
                subtitle: "Choose how dictation starts and stops without moving focus"
                systemImage: "keyboard"
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 14

                SchemeSwitch {
                    objectName: "dictationEnabled"
                    Layout.fillWidth: true
                    // Whole while the capture widens the shortcut's text and its button.
                    Layout.minimumWidth: implicitWidth
                    Accessible.name: text
                    text: "Enable dictation shortcut"
                    isOn: root.model.dictationEnabled
                    onToggled: root.model.dictationEnabled = checked
                }

                Rectangle {
                    implicitWidth: shortcutLabel.implicitWidth + 20
                    implicitHeight: shortcutLabel.implicitHeight + 10
                    radius: Style.tileRadius
                    color: root.model.isCapturingShortcut
                           ? Qt.rgba(Style.orange.r, Style.orange.g, Style.orange.b, 0.12)
                           : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.06)

                    Text {
                        id: shortcutLabel

                        objectName: "shortcutText"
                        anchors.centerIn: parent
                        text: root.model.shortcutText
                        font: Style.monospacedFont(Style.calloutFont.pixelSize, Font.DemiBold)
                        color: Style.primaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "Shortcut: " + text
                    }
                }

                SchemeButton {
                    id: changeShortcut

                    objectName: "changeShortcut"
                    text: root.model.isCapturingShortcut ? "Listening..." : "Change..."
                    enabled: root.model.dictationEnabled
                    Accessible.name: text
                    onClicked: root.model.changeShortcut()
                }

                SchemeButton {
                    objectName: "resetShortcut"
                    text: "Reset"
                    enabled: !root.model.isDefaultShortcut
                    Accessible.name: "Reset shortcut"
                    onClicked: root.model.resetShortcut()
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: 2
                spacing: 6

                RowLayout {
                    spacing: 12

                    Text {
                        text: "Mode"
                        font: Style.font(Style.calloutFont.pixelSize, Font.DemiBold)
                        color: Style.primaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    TabBar {
                        objectName: "mode"
                        Layout.preferredWidth: 270
                        enabled: root.model.dictationEnabled
                        currentIndex: root.model.shortcutModeIndex
                        Accessible.name: "Mode"

                        Repeater {
                            model: [{ title: "Toggle", value: "toggle" }, { title: "Hold", value: "hold" },
                                { title: "Hybrid", value: "hybrid" }]

                            SchemeTabButton {
                                required property var modelData

                                text: modelData.title
                                Accessible.name: text
                                onClicked: root.model.shortcutMode = modelData.value
                            }
                        }
                    }
                }

                Line {
                    objectName: "usageText"
                    text: root.model.usageText
                }

                Line {
                    objectName: "captureLine"
                    visible: text.length > 0
                    text: root.model.captureLine
                    color: root.model.captureLineIsError ? Style.redText : Style.orangeText
                }
            }
        }
    }

    SettingsCard {
        objectName: "requirementsCard"
        Layout.fillWidth: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 12

            SettingsSubsectionHeader {
                Layout.fillWidth: true
                title: "Requirements"
                subtitle: "Local microphone capture, local Whisper, focused-app paste"
                systemImage: "checklist"
            }

            RequirementRow {
                title: "Microphone"
                detail: root.model.microphoneDetail
                dot: root.model.microphoneColor
                button: root.model.showsMicrophoneOpen ? "Open" : ""
                onActivated: root.model.openMicrophoneSettings()
            }

            RequirementRow {
                title: "Automatic paste"
                detail: root.model.pasteDetail
                dot: root.model.pasteColor
            }

            RequirementRow {
                title: "Whisper"
                detail: root.model.whisperDetail
                dot: root.model.whisperColor
                button: root.model.whisperButton
                onActivated: root.model.whisperButton === "Load now" ? root.model.loadWhisper()
                                                                     : root.model.openRecording()
            }
        }
    }

    SettingsCard {
        objectName: "pasteCard"
        Layout.fillWidth: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 12

            SettingsSubsectionHeader {
                Layout.fillWidth: true
                title: "Paste behavior"
                subtitle: "Keep dictation useful without permanently replacing the clipboard"
                systemImage: "doc.on.clipboard"
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                SchemeSwitch {
                    objectName: "pressReturnAfterPaste"
                    Layout.alignment: Qt.AlignTop
                    isOn: root.model.pressReturnAfterPaste
                    Accessible.name: "Press Return after pasting"
                    onToggled: root.model.pressReturnAfterPaste = checked
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Text {
                        Layout.fillWidth: true
                        text: "Press Return after pasting"
                        font: Style.bodyFont
                        color: Style.primaryText
                        Accessible.ignored: true
                    }

                    Text {
                        Layout.fillWidth: true
                        text: "Sends it right away, like a chat message or a prompt to an AI."
                        font: Style.captionFont
                        color: Style.secondaryText
                        wrapMode: Text.WordWrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            PageToggle {
                objectName: "restoreClipboard"
                text: "Restore clipboard after paste"
                isOn: root.model.restoreClipboard
                onToggled: root.model.restoreClipboard = checked
            }

            RowLayout {
                Layout.fillWidth: true

                Text {
                    Layout.fillWidth: true
                    text: "Restore delay"
                    font: Style.calloutFont
                    color: Style.primaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                SchemeSlider {
                    objectName: "restoreDelay"
                    Layout.preferredWidth: 180
                    enabled: root.model.restoreClipboard
                    from: 0.45
                    to: 2.0
                    stepSize: 0.05
                    snapMode: Slider.SnapAlways
                    value: root.model.restoreDelay
                    Accessible.name: "Restore delay"
                    onMoved: root.model.restoreDelay = value
                }

                Text {
                    Layout.preferredWidth: 44
                    horizontalAlignment: Text.AlignRight
                    text: root.model.restoreDelayText
                    font: Style.captionFont
                    color: Style.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Restore delay " + text
                }
            }

            PageToggle {
                objectName: "stopAfterSilence"
                text: "Stop after silence"
                isOn: root.model.stopAfterSilence
                onToggled: root.model.stopAfterSilence = checked
            }

            RowLayout {
                Layout.fillWidth: true
                enabled: root.model.stopAfterSilence

                Text {
                    Layout.fillWidth: true
                    text: "Silence timeout"
                    font: Style.calloutFont
                    color: Style.primaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                SchemeSlider {
                    objectName: "silenceTimeout"
                    Layout.preferredWidth: 180
                    from: 3.0
                    to: 8.0
                    stepSize: 0.25
                    snapMode: Slider.SnapAlways
                    value: root.model.silenceTimeout
                    Accessible.name: "Silence timeout"
                    onMoved: root.model.silenceTimeout = value
                }

                Text {
                    Layout.preferredWidth: 44
                    horizontalAlignment: Text.AlignRight
                    text: root.model.silenceTimeoutText
                    font: Style.captionFont
                    color: Style.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Silence timeout " + text
                }
            }

            PageToggle {
                objectName: "keepAudio"
                text: "Keep dictation audio for debugging"
                isOn: root.model.keepAudio
                onToggled: root.model.keepAudio = checked
            }

            Line {
                text: "After Murmelvane hears speech, sustained quiet can stop dictation automatically. It does not "
                      + "wait for perfect silence. If automatic paste is not available, dictated text stays on the "
                      + "clipboard."
            }
        }
    }

    SettingsCard {
        Layout.fillWidth: true

        GlossaryEditorView {
            width: parent.width
            model: root.glossary
        }
    }
}
