// The Antigravity section of the AI page: readiness, the model picker, the template.
import QtQuick
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property AIModelSettingsModel model

    spacing: 8

    AIAgentStatusView {
        Layout.fillWidth: true
        status: root.model.antigravityStatus
        title: "Antigravity Settings"
    }

    SettingsRow {
        Layout.fillWidth: true
        label: "Model"
        labelWidth: 100
        controlWidth: 300

        AISettingsPicker {
            label: "Model"
            objectName: "antigravityModel"
            model: root.model.antigravityModels
            value: root.model.antigravityModel
            onPicked: value => root.model.antigravityModel = value
        }
    }

    AITemplateRow {
        Layout.fillWidth: true
        model: root.model
    }

    AINoteText {
        text: "Antigravity uses the Google account you signed in with in the agy CLI, so no Gemini API key is needed. It generates recaps from transcript text in Transcript + Recap mode only; Audio Recap still needs a Gemini key."
    }

    AINoteText {
        text: "Each run has every Antigravity tool turned off and is deleted from Antigravity's conversation history when it finishes. It counts against your Antigravity quota."
    }
}
