// The Gemini section of the AI page: the API key's state, entry and removal (the coordinator's
// state, also after a removal during a check), then the model (a recommended one or a custom
// id), its price, the template, the temperature and the output limit.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property AIModelSettingsModel model

    spacing: 12

    RowLayout {
        Layout.fillWidth: true

        AISectionTitle {
            text: "Gemini API Key"
            systemImage: "key.fill"
        }

        Item {
            Layout.fillWidth: true
        }

        RowLayout {
            objectName: "checking"
            visible: root.model.isGeminiKeyChecking
            spacing: 4

            BusyIndicator {
                implicitWidth: 12
                implicitHeight: 12
                running: parent.visible
                Accessible.ignored: true
            }

            Text {
                text: "Checking"
                font: Style.footnoteFont
                color: Style.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        AIStatusDot {
            objectName: "keyBadge"
            visible: !root.model.isGeminiKeyChecking && root.model.geminiKeyStatus.length > 0
            text: root.model.geminiKeyStatus
            tone: root.model.geminiKeyStatusTone
        }
    }

    AISavedKeyRow {
        objectName: "savedKey"
        Layout.fillWidth: true
        visible: root.model.showsSavedGeminiKey
        mask: root.model.savedKeyMask
        maskName: "Gemini API key stored"
        onRemove: root.model.removeGeminiKey()
    }

    // Shown with the stored key's row too: a stored key that could not be checked says why.
    TextEdit {
        objectName: "keyMessage"
        Layout.fillWidth: true
        visible: root.model.geminiKeyMessage.length > 0
        text: root.model.geminiKeyMessage
        font: Style.footnoteFont
        color: root.model.geminiKeyMessageTone === "orange" ? Style.orangeText : Style.secondaryText
        wrapMode: TextEdit.Wrap
        readOnly: true
        selectByMouse: true
        selectionColor: Style.accent
        selectedTextColor: "white"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    SettingsHoverButton {
        objectName: "recheckKey"
        visible: root.model.canRecheckGeminiKey
        text: "Check Again"
        systemImage: "arrow.clockwise"
        Accessible.name: "Check the stored Gemini API key again"
        onClicked: root.model.recheckGeminiKey()
    }

    ColumnLayout {
        objectName: "keyEntry"
        Layout.fillWidth: true
        visible: !root.model.showsSavedGeminiKey
        spacing: 8

        AIKeyField {
            objectName: "keyField"
            Accessible.name: "Gemini API key"
            placeholderText: "Enter your API key"
            text: root.model.apiKeyInput
            onTextEdited: root.model.apiKeyInput = text
        }

        RowLayout {
            Layout.fillWidth: true

            SettingsHoverButton {
                objectName: "verify"
                text: root.model.isVerifyingGeminiKey ? "" : "Verify"
                enabled: root.model.canVerifyGeminiKey
                Accessible.name: root.model.isVerifyingGeminiKey ? "Verifying" : "Verify"
                onClicked: root.model.verifyGeminiKey()

                BusyIndicator {
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    running: root.model.isVerifyingGeminiKey
                    visible: running
                    Accessible.ignored: true
                }
            }

            Item {
                Layout.fillWidth: true
            }

            AILinkButton {
                text: "Get API Key"
                onClicked: root.model.openGeminiKeyPage()
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Style.cardStroke
    }

    ColumnLayout {
        objectName: "modelSettings"
        Layout.fillWidth: true
        spacing: 8

        AISectionTitle {
            text: "Gemini Settings"
            systemImage: "brain"
            headline: true
        }

        SettingsRow {
            Layout.fillWidth: true
            label: "Model"
            labelWidth: 100
            controlWidth: 300

            AISettingsPicker {
                label: "Model"
                id: modelPicker

                objectName: "geminiModel"
                textRole: "entryText"
                model: root.model.geminiModels
                value: root.model.geminiModelSelection
                onPicked: value => root.model.chooseGeminiModel(value)

                delegate: ItemDelegate {
                    id: entry

                    required property int index
                    required property string entryText
                    required property string section

                    width: ListView.view ? ListView.view.width : implicitWidth
                    highlighted: modelPicker.highlightedIndex === index
                    font: Style.bodyFont
                    Accessible.name: entryText

                    contentItem: ColumnLayout {
                        spacing: 4

                        // The recommended models' heading above the first of them, a line above
                        // the custom entry.
                        Text {
                            visible: entry.index === 0 && entry.section.length > 0
                            text: entry.section
                            font: Style.footnoteSemibold
                            color: Style.secondaryText
                            Accessible.ignored: true
                        }

                        Rectangle {
                            Layout.fillWidth: true
                            visible: entry.index > 0 && entry.section.length === 0
                            implicitHeight: 1
                            color: Style.cardStroke
                        }

                        Text {
                            text: entry.entryText
                            font: entry.font
                            color: Style.primaryText
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }

        SettingsRow {
            objectName: "customRow"
            Layout.fillWidth: true
            visible: root.model.showsCustomGeminiModel
            label: "Custom"
            labelWidth: 100
            controlWidth: 300

            RowLayout {
                spacing: 8
                baselineOffset: customField.y + customField.baselineOffset

                SchemeTextField {
                    id: customField

                    objectName: "customField"
                    Layout.fillWidth: true
                    placeholderText: "gemini-3.5-flash or gemini-2.5-pro"
                    text: root.model.customGeminiModelInput
                    font.family: Style.captionMonospacedFont.family
                    font.pixelSize: Style.bodyFont.pixelSize
                    Accessible.name: placeholderText
                    onTextEdited: root.model.customGeminiModelInput = text
                }

                SettingsHoverButton {
                    objectName: "useCustom"
                    text: "Use"
                    enabled: root.model.canUseCustomGeminiModel
                    onClicked: root.model.applyCustomGeminiModel()
                }
            }
        }

        AINoteText {
            visible: root.model.showsCustomGeminiModel
            text: "Use this only when Google documents a model ID you want to force. Murmelvane will save it locally."
        }

        AINoteText {
            objectName: "price"
            visible: text.length > 0
            text: root.model.geminiPriceLine
        }

        AITemplateRow {
            Layout.fillWidth: true
            model: root.model
        }

        SettingsRow {
            Layout.fillWidth: true
            label: "Temperature"
            labelWidth: 100
            controlWidth: 300

            RowLayout {
                spacing: 8
                baselineOffset: temperatureText.y + temperatureText.baselineOffset

                SchemeSlider {
                    objectName: "temperature"
                    Layout.fillWidth: true
                    from: 0
                    to: 2
                    stepSize: 0.1
                    snapMode: Slider.SnapAlways
                    value: root.model.temperature
                    Accessible.name: "Temperature"
                    onMoved: root.model.temperature = value
                }

                Text {
                    id: temperatureText

                    objectName: "temperatureText"
                    Layout.preferredWidth: 30
                    text: root.model.temperatureText
                    font: Style.captionMonospacedFont
                    color: Style.primaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        SettingsRow {
            Layout.fillWidth: true
            label: "Max Tokens"
            labelWidth: 100
            controlWidth: 300

            RowLayout {
                baselineOffset: maxTokens.y + maxTokens.baselineOffset

                SchemeTextField {
                    id: maxTokens

                    objectName: "maxTokens"
                    Layout.preferredWidth: 80
                    placeholderText: "Max output tokens"
                    font.family: Style.captionMonospacedFont.family
                    font.pixelSize: Style.bodyFont.pixelSize
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    Accessible.name: "Max output tokens"
                    onTextEdited: root.model.editMaxTokens(text)

                    // The stored limit, except while the person is typing.
                    Binding on text {
                        value: root.model.maxTokensText
                        when: !maxTokens.activeFocus
                        restoreMode: Binding.RestoreNone
                    }
                }

                Item {
                    Layout.fillWidth: true
                }
            }
        }

        AINoteText {
            objectName: "maxTokensMessage"
            visible: text.length > 0
            text: root.model.maxTokensMessage
            tone: "orange"
        }
    }
}
