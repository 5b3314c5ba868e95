// The AI page: the provider card (one tile per provider; a click stores the provider and lets
// the controller switch the audio recap to hybrid and check the agent) and the chosen provider's
// section. The window that shows it calls `model.load()` when it does.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property AIModelSettingsModel model

    spacing: 18

    SettingsCard {
        objectName: "providerCard"
        Layout.fillWidth: true

        ColumnLayout {
            width: parent.width
            spacing: 12

            AISectionTitle {
                text: "AI Provider"
                systemImage: "cpu"
                headline: true
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Repeater {
                    model: root.model.tiles

                    AIProviderTile {
                        required property string provider
                        required title
                        required image
                        required badge

                        objectName: "tile-" + provider
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 1
                        selected: root.model.selectedProvider === provider
                        onChosen: root.model.selectProvider(provider)
                    }
                }
            }
        }
    }

    SettingsCard {
        objectName: "sectionCard"
        Layout.fillWidth: true

        ColumnLayout {
            objectName: "section"
            width: parent.width

            AICodexSection {
                Layout.fillWidth: true
                visible: root.model.selectedProvider === "codex"
                model: root.model
            }

            AIClaudeSection {
                Layout.fillWidth: true
                visible: root.model.selectedProvider === "claude"
                model: root.model
            }

            AIAntigravitySection {
                Layout.fillWidth: true
                visible: root.model.selectedProvider === "antigravity"
                model: root.model
            }

            AIGeminiSection {
                Layout.fillWidth: true
                visible: root.model.selectedProvider === "gemini"
                model: root.model
            }

            AIOpenAISection {
                Layout.fillWidth: true
                visible: root.model.selectedProvider === "openai"
                model: root.model
            }
        }
    }
}
