// The AI tab as the settings window will hold it: the AI page and the glossary editor in a card,
// scrolling, with the three agents' setup sheets over them.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: root

    required property AIModelSettingsModel page
    required property GlossaryEditorModel glossary
    required property AISetupPromptSheetModel codexSheet
    required property AISetupPromptSheetModel claudeSheet
    required property AISetupPromptSheetModel antigravitySheet

    width: 660
    height: 900
    color: Style.windowFill

    ScrollView {
        id: scroll

        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        ScrollBar.vertical: ScrollBar {
            parent: scroll
            x: scroll.width - width
            height: scroll.availableHeight
            Accessible.name: "Scroll the page"
        }

        ColumnLayout {
            x: 20
            y: 20
            width: scroll.availableWidth - 40
            spacing: 18

            AIModelSettingsView {
                Layout.fillWidth: true
                model: root.page
            }

            SettingsCard {
                Layout.fillWidth: true

                GlossaryEditorView {
                    width: parent.width
                    model: root.glossary
                }
            }

            Item {
                implicitHeight: 20
            }
        }
    }

    AISetupPromptSheet {
        model: root.codexSheet
    }

    AISetupPromptSheet {
        model: root.claudeSheet
    }

    AISetupPromptSheet {
        model: root.antigravitySheet
    }
}
