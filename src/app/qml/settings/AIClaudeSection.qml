// The Claude Code section of the AI page: readiness, the model and effort pickers, the template.
import QtQuick
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property AIModelSettingsModel model

    spacing: 8

    AIAgentStatusView {
        Layout.fillWidth: true
        status: root.model.claudeStatus
        title: "Claude Code Settings"
    }

    SettingsRow {
        Layout.fillWidth: true
        label: "Model"
        labelWidth: 100
        controlWidth: 300

        AISettingsPicker {
            label: "Model"
            objectName: "claudeModel"
            model: root.model.claudeModels
            value: root.model.claudeModel
            onPicked: value => root.model.claudeModel = value
        }
    }

    SettingsRow {
        Layout.fillWidth: true
        label: "Effort"
        labelWidth: 100
        controlWidth: 300

        AISettingsPicker {
            label: "Effort"
            objectName: "claudeEffort"
            model: root.model.claudeEfforts
            value: root.model.claudeEffort
            onPicked: value => root.model.claudeEffort = value
        }
    }

    AITemplateRow {
        Layout.fillWidth: true
        model: root.model
    }

    AINoteText {
        text: "Claude Code signs in with your Claude subscription only. Murmelvane blocks Claude if ANTHROPIC_API_KEY or cloud-provider auth is detected."
    }

    AINoteText {
        text: "Claude Code generates recaps from transcript text in Transcript + Recap only. It may count against Claude Code/Agent SDK usage limits."
    }
}
