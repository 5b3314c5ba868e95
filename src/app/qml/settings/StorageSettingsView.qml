// The Storage page: where recordings are stored (the data location), what stays after a recap
// (the global cleanup default), and the recording folders with their own cleanup choices. The
// page stores nothing itself: every control goes to its model, which reads settings.json afresh
// each time the page is shown.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property StorageSettingsModel model
    // The window's root: the data folder and its change.
    required property SettingsRootModel settingsRoot
    // The data location block.
    required property DataLocationSettingsModel dataLocation

    spacing: 16
    Component.onCompleted: root.model.pageShown()

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Style.cardStroke
    }

    SettingsPageHeader {
        Layout.fillWidth: true
        title: "Storage"
        subtitle: "Recording folders and data location"
        systemImage: "folder"
    }

    // The data location block: the data folder, its "Change" and "Open" buttons.
    DataLocationSettingsView {
        objectName: "dataLocationSlot"
        Layout.fillWidth: true
        model: root.dataLocation
    }

    Divider {}

    SettingsCard {
        objectName: "afterRecapCard"
        Layout.fillWidth: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 12

            SettingsSubsectionHeader {
                Layout.fillWidth: true
                title: "After Recap"
                subtitle: "Choose what stays local after a successful recap"
                systemImage: "archivebox"
            }

            StorageRetentionToggleRow {
                objectName: "keepAudioRow"
                Layout.fillWidth: true
                title: "Keep audio"
                subtitle: "Original recording stays in the meeting folder. Turn off to move the largest file to Trash."
                systemImage: "waveform"
                isOn: root.model.keepAudio
                onSwitched: on => root.model.keepAudio = on
            }

            StorageRetentionToggleRow {
                objectName: "keepTranscriptRow"
                Layout.fillWidth: true
                title: "Keep transcript"
                subtitle: "Keeps transcript.md, recap input, and live transcript files. Turn off to leave the final recap searchable."
                systemImage: "doc.text"
                badge: "privacy"
                isOn: root.model.keepTranscript
                onSwitched: on => root.model.keepTranscript = on
            }

            Text {
                Layout.fillWidth: true
                text: "Recap, metadata, and tags always stay. Cleanup runs only after recap.md is created; failed or audio-only sessions keep source files."
                font: Style.captionFont
                color: Style.secondaryText
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Divider {}

    SettingsCard {
        objectName: "foldersCard"
        Layout.fillWidth: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 12

            SettingsSubsectionHeader {
                Layout.fillWidth: true
                title: "Meeting Folders"
                subtitle: "Optional routing and per-folder cleanup"
                systemImage: "folder.badge.person.crop"
            }

            // The main folder (the data folder itself) stays listed, so that it can be made active
            // again once another folder is.
            Pane {
                objectName: "mainFolderCard"
                Layout.fillWidth: true
                padding: 10
                Accessible.ignored: true

                background: Rectangle {
                    radius: Style.rowRadius
                    color: Style.insetFill
                    border.width: 1
                    border.color: Style.cardStroke
                }

                contentItem: RowLayout {
                    spacing: 10

                    Rectangle {
                        implicitWidth: 28
                        implicitHeight: 28
                        radius: Style.tileRadius
                        color: Style.insetFill

                        SymbolIcon {
                            anchors.centerIn: parent
                            symbol: "folder"
                            size: Style.symbolSize(15)
                            color: Style.secondaryText
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 1

                        Text {
                            text: "Main folder"
                            font: Style.footnoteSemibold
                            color: Style.primaryText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }

                        Text {
                            objectName: "mainFolderPath"
                            Layout.fillWidth: true
                            text: root.model.mainFolderPathText
                            textFormat: Text.PlainText
                            font: Style.captionMonospacedFont
                            color: Style.secondaryText
                            elide: Text.ElideMiddle
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }

                    StorageActiveBadge {
                        objectName: "mainFolderActive"
                        visible: root.model.mainFolderActive
                    }

                    SettingsHoverButton {
                        objectName: "useMainFolder"
                        visible: !root.model.mainFolderActive
                        text: "Use"
                        systemImage: "checkmark.circle"
                        Accessible.name: "Use Main folder"
                        onClicked: root.model.makeFolderActive("")
                    }
                }
            }

            Repeater {
                model: root.model.folders

                StorageFolderRow {
                    Layout.fillWidth: true
                    model: root.model
                }
            }

            Text {
                objectName: "folderLimitNotice"
                Layout.fillWidth: true
                visible: text.length > 0
                text: root.model.folderLimitNotice
                font: Style.captionFont
                color: Style.secondaryText
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Pane {
                objectName: "addFolderRow"
                Layout.fillWidth: true
                padding: 10
                Accessible.ignored: true

                background: Rectangle {
                    radius: Style.rowRadius
                    color: Style.insetFill
                    border.width: 1
                    border.color: Style.cardStroke
                }

                contentItem: RowLayout {
                    spacing: 10

                    Rectangle {
                        implicitWidth: 28
                        implicitHeight: 28
                        radius: Style.tileRadius
                        color: Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.10)

                        SymbolIcon {
                            anchors.centerIn: parent
                            symbol: "folder.badge.plus"
                            size: Style.symbolSize(15)
                            color: Style.accentText
                        }
                    }

                    SchemeTextField {
                        objectName: "newFolderField"
                        Layout.fillWidth: true
                        placeholderText: "New folder"
                        text: root.model.newCategoryName
                        Accessible.name: "New folder"
                        onTextEdited: root.model.newCategoryName = text
                        onAccepted: root.model.addFolder()
                    }

                    SettingsHoverButton {
                        objectName: "addFolder"
                        text: "Add"
                        systemImage: "plus"
                        enabled: root.model.canAddFolder
                        Accessible.name: "Add folder"
                        onClicked: root.model.addFolder()
                    }
                }
            }
        }
    }
}
