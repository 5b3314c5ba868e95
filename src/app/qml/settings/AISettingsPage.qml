// The AI page: its header, the provider and its section, and the glossary editor in a card.
import QtQuick
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: page

    required property AIModelSettingsModel model
    required property GlossaryEditorModel glossary

    spacing: 18

    SettingsPageHeader {
        Layout.fillWidth: true
        title: "AI"
        subtitle: "Provider, model and recap template"
        systemImage: "sparkles"
    }

    AIModelSettingsView {
        Layout.fillWidth: true
        model: page.model
    }

    SettingsCard {
        Layout.fillWidth: true

        GlossaryEditorView {
            width: parent.width
            model: page.glossary
        }
    }
}
