// The Automations page: what scripts receive, the AI prompt to have one written, the default script,
// the contract, the script of each folder and the recent runs. Every change is stored at once; no
// control is ever disabled.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property AutomationSettingsModel model

    readonly property color insetFill: Style.insetFill

    spacing: 16
    Component.onCompleted: root.model.pageShown()

    component InsetPanel: Rectangle {
        default property alias content: inner.data

        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight + 20
        radius: Style.rowRadius
        color: root.insetFill
        border.width: 1
        border.color: Style.cardStroke

        ColumnLayout {
            id: inner

            anchors.fill: parent
            anchors.margins: 10
            spacing: 12
        }
    }

    component Caption: Text {
        Layout.fillWidth: true
        font: Style.captionFont
        color: Style.secondaryText
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    SettingsPageHeader {
        Layout.fillWidth: true
        title: "Automations"
        subtitle: "Run local scripts after recaps finish"
        systemImage: "bolt.horizontal.circle"
    }

    Rectangle {
        objectName: "storageProblem"
        Layout.fillWidth: true
        visible: root.model.storageProblem.length > 0
        implicitHeight: problemRow.implicitHeight + 20
        radius: Style.chipRadius
        color: Qt.rgba(Style.orange.r, Style.orange.g, Style.orange.b, 0.08)
        border.width: 1
        border.color: Qt.rgba(Style.orange.r, Style.orange.g, Style.orange.b, 0.25)

        RowLayout {
            id: problemRow

            anchors.fill: parent
            anchors.margins: 10
            spacing: 10

            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                symbol: "exclamationmark.triangle.fill"
                size: 15
                color: Style.orangeText
            }

            SettingsNoticeText {
                Layout.fillWidth: true
                title: "The automation settings file cannot be read"
                detail: root.model.storageProblem + ". Reset keeps it beside as a copy and saves what this page shows."
            }

            SchemeButton {
                text: "Reset"
                Accessible.name: "Reset automation settings"
                onClicked: root.model.resetStorage()
            }
        }
    }

    AutomationBanner {
        Layout.fillWidth: true
        tint: Style.accent
        symbol: "terminal"
        title: "Murmelvane can hand off finished meetings to your own scripts."
        detail: "Use this for Slack, CRM updates, internal webhooks, custom archives, or Codex/Claude Code "
                + "workflows. Murmelvane passes file paths as environment variables; your script decides what "
                + "leaves this computer."
    }

    AutomationBanner {
        Layout.fillWidth: true
        tint: Style.purple
        symbol: "sparkles"
        tileOpacity: 0.11
        fillOpacity: 0.035
        outlineOpacity: 0.12
        title: "Ask AI to write your automation script."
        detail: "Copy a ready-to-paste prompt that explains Murmelvane's script contract, environment variables, "
                + "and safe Linux shell expectations."

        SettingsHoverButton {
            objectName: "copyPrompt"
            Layout.leftMargin: 12
            text: root.model.aiPromptCopied ? "Copied" : "Copy prompt"
            systemImage: root.model.aiPromptCopied ? "checkmark" : "doc.on.doc"
            font: Style.footnoteSemibold
            tint: root.model.aiPromptCopied ? Style.green : Style.accent
            onClicked: root.model.copyPrompt()
        }
    }

    SettingsCard {
        objectName: "defaultScriptCard"
        Layout.fillWidth: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 12

            SettingsSubsectionHeader {
                Layout.fillWidth: true
                title: "Default Script"
                subtitle: "Used by folders that inherit the default automation"
                systemImage: "applescript"
            }

            InsetPanel {
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    SchemeSwitch {
                        objectName: "automationsEnabled"
                        Layout.alignment: Qt.AlignTop
                        isOn: root.model.isEnabled
                        Accessible.name: "Run after successful recap"
                        onToggled: root.model.isEnabled = checked
                    }

                    SettingsNoticeText {
                        Layout.fillWidth: true
                        title: "Run after successful recap"
                        detail: "Runs only after recap.md is created. If processing fails, Murmelvane does not run "
                                + "the script."
                    }
                }

                AutomationScriptPathEditor {
                    objectName: "defaultScript"
                    Layout.fillWidth: true
                    editor: root.model.defaultEditor
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    SchemeComboBox {
                        id: timeoutPicker

                        objectName: "timeout"
                        Layout.preferredWidth: 220
                        model: root.model.timeoutChoices
                        textRole: "title"
                        currentIndex: root.model.timeoutChoiceIndex
                        displayText: currentIndex < 0 ? root.model.timeoutSeconds + " seconds" : currentText
                        Accessible.name: "Timeout"
                        onActivated: index => root.model.chooseTimeout(index)
                    }

                    Item {
                        Layout.fillWidth: true
                    }

                    SettingsHoverButton {
                        id: exposeButton

                        objectName: "expose"
                        text: "Expose: " + root.model.exposeSummary
                        systemImage: "doc.badge.gearshape"
                        Accessible.name: text
                        onClicked: exposeMenu.popup(exposeButton, 0, exposeButton.height)

                        SchemeMenu {
                            id: exposeMenu

                            objectName: "exposeMenu"

                            SchemeMenuItem {
                                text: "Recap path - final recap.md"
                                checkable: true
                                checked: root.model.includeRecapPath
                                onTriggered: root.model.includeRecapPath = checked
                            }
                            SchemeMenuItem {
                                text: "Transcript path - source transcript"
                                checkable: true
                                checked: root.model.includeTranscriptPath
                                onTriggered: root.model.includeTranscriptPath = checked
                            }
                            SchemeMenuItem {
                                text: "Metadata path - calendar and folder metadata"
                                checkable: true
                                checked: root.model.includeMetadataPath
                                onTriggered: root.model.includeMetadataPath = checked
                            }
                            SchemeMenuItem {
                                text: "Audio path - recorded audio file"
                                checkable: true
                                checked: root.model.includeAudioPath
                                onTriggered: root.model.includeAudioPath = checked
                            }
                        }
                    }
                }
            }
        }
    }

    SettingsCard {
        objectName: "contractCard"
        Layout.fillWidth: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 12

            SettingsSubsectionHeader {
                Layout.fillWidth: true
                title: "Script Contract"
                subtitle: "What Murmelvane passes to your automation"
                systemImage: "curlybraces"
            }

            InsetPanel {
                Repeater {
                    model: root.model.contractRows

                    RowLayout {
                        id: contractRow

                        required property var modelData

                        Layout.fillWidth: true
                        spacing: 8

                        SymbolIcon {
                            Layout.alignment: Qt.AlignTop
                            Layout.preferredWidth: 16
                            symbol: "checkmark.circle"
                            size: Style.symbolSize(Style.footnoteFont.pixelSize)
                            color: Style.greenText
                        }

                        SettingsNoticeText {
                            Layout.fillWidth: true
                            title: contractRow.modelData.title
                            detail: contractRow.modelData.detail
                        }
                    }
                }
            }
        }
    }

    SettingsCard {
        objectName: "folderScriptsCard"
        Layout.fillWidth: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 12

            SettingsSubsectionHeader {
                Layout.fillWidth: true
                title: "Folder Scripts"
                subtitle: "Choose which script each Murmelvane folder runs"
                systemImage: "folder.badge.gearshape"
            }

            Repeater {
                model: root.model.folders

                Rectangle {
                    id: folderRow

                    required property string folderId
                    required property string name
                    required property string pathPreview
                    required property string mode
                    required property bool active
                    required property string status
                    required property string runsPath
                    required property string menuTitle
                    required property string menuSymbol
                    required property string inheritTitle

                    Layout.fillWidth: true
                    implicitHeight: folderContent.implicitHeight + 20
                    radius: Style.chipRadius
                    color: folderRow.active ? Qt.rgba(Style.green.r, Style.green.g, Style.green.b, 0.055)
                                            : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b,
                                                      0.035)
                    border.width: 1
                    border.color: folderRow.active ? Qt.rgba(Style.green.r, Style.green.g, Style.green.b, 0.20)
                                                   : Qt.rgba(Style.primaryText.r, Style.primaryText.g,
                                                             Style.primaryText.b, 0.06)

                    ColumnLayout {
                        id: folderContent

                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 10

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10

                            Rectangle {
                                implicitWidth: 28
                                implicitHeight: 28
                                radius: Style.tileRadius
                                color: folderRow.active
                                       ? Qt.rgba(Style.green.r, Style.green.g, Style.green.b, 0.10)
                                       : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.05)

                                SymbolIcon {
                                    anchors.centerIn: parent
                                    symbol: folderRow.active ? "folder.fill.badge.gearshape" : "folder"
                                    size: 15
                                    color: folderRow.active ? Style.greenText : Style.secondaryText
                                }
                            }

                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2

                                Text {
                                    Layout.fillWidth: true
                                    text: folderRow.name
                                    font: Style.footnoteSemibold
                                    color: Style.primaryText
                                    elide: Text.ElideRight
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }

                                Text {
                                    Layout.fillWidth: true
                                    text: folderRow.pathPreview
                                    font: Style.captionMonospacedFont
                                    color: Style.secondaryText
                                    elide: Text.ElideMiddle
                                    Accessible.ignored: true
                                }
                            }

                            SettingsHoverButton {
                                id: modeButton

                                objectName: "folderMode"

                                Layout.leftMargin: 12
                                text: folderRow.menuTitle
                                systemImage: folderRow.menuSymbol
                                tint: folderRow.mode === "custom" ? Style.green : Style.accent
                                Accessible.name: folderRow.name + " script: " + text
                                onClicked: modeMenu.popup(modeButton, 0, modeButton.height)

                                SchemeMenu {
                                    id: modeMenu

                                    objectName: "folderModeMenu"

                                    SchemeMenuItem {
                                        text: folderRow.inheritTitle
                                        checkable: true
                                        checked: folderRow.mode === "inherit"
                                        onTriggered: root.model.setFolderMode(folderRow.folderId, "inherit")
                                    }
                                    SchemeMenuItem {
                                        text: "Off for this folder"
                                        checkable: true
                                        checked: folderRow.mode === "disabled"
                                        onTriggered: root.model.setFolderMode(folderRow.folderId, "disabled")
                                    }
                                    SchemeMenuSeparator {}
                                    SchemeMenuItem {
                                        text: "Use custom script"
                                        checkable: true
                                        checked: folderRow.mode === "custom"
                                        onTriggered: root.model.setFolderMode(folderRow.folderId, "custom")
                                    }
                                    SchemeMenuItem {
                                        text: "Choose script..."
                                        onTriggered: root.model.chooseFolderScript(folderRow.folderId)
                                    }
                                }
                            }
                        }

                        Loader {
                            Layout.fillWidth: true
                            active: folderRow.mode === "custom"
                            visible: active
                            sourceComponent: AutomationScriptPathEditor {
                                editor: root.model.folderEditor(folderRow.folderId)
                            }
                        }

                        Text {
                            objectName: "folderStatus"
                            Layout.fillWidth: true
                            text: folderRow.status
                            font: folderRow.runsPath.length > 0 ? Style.captionMonospacedFont : Style.captionFont
                            color: Style.secondaryText
                            elide: Text.ElideMiddle
                            Accessible.role: Accessible.StaticText
                            Accessible.name: folderRow.name + ": " + text
                        }
                    }
                }
            }
        }
    }

    ColumnLayout {
        objectName: "recentRuns"
        Layout.fillWidth: true
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            SettingsSubsectionHeader {
                Layout.fillWidth: true
                title: "Recent Runs"
                subtitle: "Local automation history from this computer"
                systemImage: "clock.arrow.circlepath"
            }

            SettingsHoverButton {
                text: "Refresh"
                systemImage: "arrow.clockwise"
                font: Style.footnoteSemibold
                onClicked: root.model.refreshRuns()
            }
        }

        Repeater {
            model: root.model.runs

            Rectangle {
                id: runRow

                required property string statusWord
                required property string symbol
                required property string statusColor
                required property string scriptName
                required property string line
                required property string error

                readonly property color tint: Style.named[runRow.statusColor]

                Layout.fillWidth: true
                implicitHeight: runContent.implicitHeight + 20
                radius: Style.rowRadius
                color: root.insetFill
                border.width: 1
                border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.10)

                RowLayout {
                    id: runContent

                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 10

                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: 26
                        implicitHeight: 26
                        radius: Style.tileRadius
                        color: Qt.rgba(runRow.tint.r, runRow.tint.g, runRow.tint.b, 0.10)

                        SymbolIcon {
                            anchors.centerIn: parent
                            symbol: runRow.symbol
                            size: 13
                            color: runRow.tint
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 3

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6

                            Text {
                                text: runRow.statusWord
                                font: Style.footnoteSemibold
                                color: Style.primaryText
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }

                            Text {
                                Layout.fillWidth: true
                                text: runRow.scriptName
                                font: Style.captionMonospacedFont
                                color: Style.secondaryText
                                elide: Text.ElideMiddle
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }

                        Caption {
                            text: runRow.line
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                        }

                        Caption {
                            visible: runRow.error.length > 0
                            text: runRow.error
                            color: Style.orangeText
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }

        Rectangle {
            objectName: "noRuns"
            Layout.fillWidth: true
            visible: !root.model.hasRuns
            implicitHeight: emptyRow.implicitHeight + 20
            radius: Style.rowRadius
            color: root.insetFill
            border.width: 1
            border.color: Style.cardStroke

            RowLayout {
                id: emptyRow

                anchors.fill: parent
                anchors.margins: 10
                spacing: 10

                SymbolIcon {
                    symbol: "terminal"
                    size: Style.symbolSize(Style.footnoteFont.pixelSize)
                    color: Style.secondaryText
                }

                Caption {
                    text: "No automation runs yet. Run a meeting with a script assigned to see results here."
                }
            }
        }
    }
}
