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
                        required selected

                        objectName: "tile-" + provider
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        onChosen: root.model.selectProvider(provider)
                    }
                }
            }
        }
    }

    SettingsCard {
        objectName: "sectionCard"
        Layout.fillWidth: true

        Loader {
            objectName: "section"
            width: parent.width
            sourceComponent: {
                switch (root.model.selectedProvider) {
                case "codex":
                    return codex;
                case "claude":
                    return claude;
                case "antigravity":
                    return antigravity;
                case "openai":
                    return openAI;
                default:
                    return gemini;
                }
            }
        }
    }

    Component {
        id: codex

        AICodexSection {
            model: root.model
        }
    }

    Component {
        id: claude

        AIClaudeSection {
            model: root.model
        }
    }

    Component {
        id: antigravity

        AIAntigravitySection {
            model: root.model
        }
    }

    Component {
        id: gemini

        AIGeminiSection {
            model: root.model
        }
    }

    Component {
        id: openAI

        AIOpenAISection {
            model: root.model
        }
    }
}
