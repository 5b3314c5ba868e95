// The Codex section of the AI page: readiness, the model, reasoning and speed pickers (with the
// speed notice when the login refuses the stored tier), and the template.
import QtQuick
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property AIModelSettingsModel model

    spacing: 8

    AIAgentStatusView {
        Layout.fillWidth: true
        status: root.model.codexStatus
        title: "Codex Settings"
    }

    SettingsRow {
        Layout.fillWidth: true
        label: "Model"
        labelWidth: 100
        controlWidth: 300

        AISettingsPicker {
            label: "Model"
            objectName: "codexModel"
            model: root.model.codexModels
            value: root.model.codexModel
            onPicked: value => root.model.codexModel = value
        }
    }

    SettingsRow {
        Layout.fillWidth: true
        label: "Reasoning"
        labelWidth: 100
        controlWidth: 300

        AISettingsPicker {
            label: "Reasoning"
            objectName: "codexReasoning"
            model: root.model.codexEfforts
            value: root.model.codexReasoningEffort
            onPicked: value => root.model.codexReasoningEffort = value
        }
    }

    SettingsRow {
        Layout.fillWidth: true
        label: "Speed"
        labelWidth: 100
        controlWidth: 300

        AISettingsPicker {
            label: "Speed"
            objectName: "codexSpeed"
            model: root.model.codexServiceTiers
            value: root.model.codexServiceTier
            onPicked: value => root.model.codexServiceTier = value
        }
    }

    RowLayout {
        objectName: "speedNotice"
        Layout.fillWidth: true
        visible: root.model.codexServiceTierNotice.length > 0
        spacing: 4

        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            symbol: "exclamationmark.triangle"
            size: Style.symbolSize(Style.captionFont.pixelSize)
            color: Style.orangeText
        }

        AINoteText {
            text: root.model.codexServiceTierNotice
            tone: "orange"
        }
    }

    AITemplateRow {
        Layout.fillWidth: true
        model: root.model
    }

    AINoteText {
        text: "Codex uses your local Codex login. It generates recaps from transcript text in Transcript + Recap only."
    }
}
