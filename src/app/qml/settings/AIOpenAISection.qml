// The OpenAI section of the AI page: the key (kept only in the keyring, never shown back), the
// model with its price, the template, and what OpenAI cannot do.
import QtQuick
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property AIModelSettingsModel model

    spacing: 12

    RowLayout {
        Layout.fillWidth: true

        AISectionTitle {
            text: "OpenAI API Key"
            systemImage: "key.fill"
        }

        Item {
            Layout.fillWidth: true
        }

        AIStatusDot {
            objectName: "keyBadge"
            visible: root.model.hasOpenAIKey
            text: "Set"
            tone: "green"
        }
    }

    AISavedKeyRow {
        objectName: "savedKey"
        Layout.fillWidth: true
        visible: root.model.hasOpenAIKey
        mask: root.model.savedKeyMask
        maskName: "OpenAI API key stored"
        onRemove: root.model.removeOpenAIKey()
    }

    ColumnLayout {
        objectName: "keyEntry"
        Layout.fillWidth: true
        visible: !root.model.hasOpenAIKey
        spacing: 8

        AIKeyField {
            objectName: "keyField"
            Accessible.name: "OpenAI API key"
            placeholderText: "Enter your OpenAI API key"
            text: root.model.openaiKeyInput
            onTextEdited: root.model.openaiKeyInput = text
        }

        RowLayout {
            Layout.fillWidth: true

            SettingsHoverButton {
                objectName: "save"
                text: "Save"
                enabled: root.model.canSaveOpenAIKey
                onClicked: root.model.saveOpenAIKey()
            }

            Item {
                Layout.fillWidth: true
            }

            AILinkButton {
                text: "Get API Key"
                onClicked: root.model.openOpenAIKeyPage()
            }
        }

        AINoteText {
            objectName: "keyMessage"
            visible: text.length > 0
            text: root.model.openAIKeyMessage
            tone: "orange"
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Style.cardStroke
    }

    SettingsRow {
        Layout.fillWidth: true
        label: "Model"
        labelWidth: 100
        controlWidth: 300

        AISettingsPicker {
            label: "Model"
            objectName: "openaiModel"
            model: root.model.openAIModels
            value: root.model.openaiModel
            onPicked: value => root.model.openaiModel = value
        }
    }

    AINoteText {
        objectName: "price"
        visible: text.length > 0
        text: root.model.openAIPriceLine
    }

    AITemplateRow {
        Layout.fillWidth: true
        model: root.model
    }

    AINoteText {
        text: "OpenAI can only generate recaps from text (Hybrid mode). It cannot process audio directly."
    }
}
