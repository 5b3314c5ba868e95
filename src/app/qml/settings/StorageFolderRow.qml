// One recording folder on the Storage page: its tile, name and path line, its cleanup menu, the
// "Active" badge or "Use", rename and remove; under it, while it is being renamed, the editor.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Pane {
    id: root

    required property StorageSettingsModel model
    required property string slug
    required property string name
    required property string pathText
    required property bool isActive
    required property bool inheritsDefault
    required property string cleanupLabel
    required property string cleanupToolTip
    required property string useDefaultTitle
    required property bool keepAudio
    required property bool keepTranscript
    required property bool isEditing
    required property string renameToolTip
    required property string removeToolTip
    readonly property alias cleanupMenu: cleanupMenu

    objectName: "folderRow"
    padding: 10
    Accessible.ignored: true

    background: Rectangle {
        objectName: "rowFill"
        radius: Style.rowRadius
        color: root.isActive ? Qt.rgba(Style.green.r, Style.green.g, Style.green.b, 0.055)
                             : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.035)
        border.width: 1
        border.color: root.isActive ? Qt.rgba(Style.green.r, Style.green.g, Style.green.b, 0.20)
                                    : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.06)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Rectangle {
                implicitWidth: 28
                implicitHeight: 28
                radius: Style.tileRadius
                color: root.isActive ? Qt.rgba(Style.green.r, Style.green.g, Style.green.b, 0.10)
                                     : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.05)

                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: root.isActive ? "folder.fill" : "folder"
                    size: Style.symbolSize(15)
                    color: root.isActive ? Style.greenText : Style.secondaryText
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: 100
                spacing: 1

                Text {
                    objectName: "folderName"
                    Layout.fillWidth: true
                    text: root.name
                    textFormat: Text.PlainText
                    font: Style.footnoteSemibold
                    color: Style.primaryText
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Text {
                    objectName: "folderPath"
                    Layout.fillWidth: true
                    text: root.pathText
                    textFormat: Text.PlainText
                    font: Style.captionMonospacedFont
                    color: Style.secondaryText
                    elide: Text.ElideMiddle
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Item {
                Layout.minimumWidth: 12
            }

            SettingsHoverButton {
                id: cleanupButton

                objectName: "cleanupMenu"
                // On a narrow page the label gives way before the folder's name does.
                Layout.fillWidth: true
                Layout.minimumWidth: 90
                Layout.maximumWidth: implicitWidth
                elide: Text.ElideRight
                text: root.cleanupLabel
                systemImage: "archivebox"
                font: Style.footnoteSemibold
                Accessible.name: "Cleanup of " + root.name + ": " + root.cleanupLabel
                Accessible.description: root.cleanupToolTip
                ToolTip.visible: hovered
                ToolTip.text: root.cleanupToolTip
                onClicked: cleanupMenu.open()

                SchemeMenu {
                    id: cleanupMenu

                    objectName: "cleanupMenuPopup"
                    y: cleanupButton.height

                    SchemeMenuItem {
                        objectName: "useDefault"
                        Accessible.name: root.inheritsDefault ? root.useDefaultTitle + ", selected" : root.useDefaultTitle
                        contentItem: SelectionMenuLabel {
                            isSelected: root.inheritsDefault
                            title: root.useDefaultTitle
                        }
                        onTriggered: root.model.useDefaultRetention(root.slug)
                    }

                    SchemeMenuSeparator {}

                    SchemeMenuItem {
                        id: keepAudioItem

                        objectName: "keepAudio"
                        text: "Keep audio - original recording"
                        checkable: true
                        checked: root.keepAudio
                        Accessible.name: text
                        onTriggered: {
                            root.model.setFolderKeeps(root.slug, false, checked);
                            checked = Qt.binding(() => root.keepAudio);
                        }
                    }

                    SchemeMenuItem {
                        id: keepTranscriptItem

                        objectName: "keepTranscript"
                        text: "Keep transcript - transcript.md and recap input"
                        checkable: true
                        checked: root.keepTranscript
                        Accessible.name: text
                        onTriggered: {
                            root.model.setFolderKeeps(root.slug, true, checked);
                            checked = Qt.binding(() => root.keepTranscript);
                        }
                    }

                    SchemeMenuSeparator {}

                    SchemeMenuItem {
                        objectName: "keepEverything"
                        text: "Keep everything"
                        icon.source: Style.symbolSource("archivebox", Style.primaryText)
                        Accessible.name: text
                        onTriggered: root.model.keepEverything(root.slug)
                    }

                    SchemeMenuItem {
                        objectName: "keepRecapOnly"
                        text: "Keep recap + metadata only"
                        icon.source: Style.symbolSource("trash", Style.red)
                        palette.windowText: Style.redText
                        Accessible.name: text
                        onTriggered: root.model.keepRecapAndMetadataOnly(root.slug)
                    }
                }
            }

            StorageActiveBadge {
                objectName: "activeBadge"
                visible: root.isActive
            }

            SettingsHoverButton {
                objectName: "useFolder"
                visible: !root.isActive
                text: "Use"
                systemImage: "checkmark.circle"
                Accessible.name: "Use " + root.name
                onClicked: root.model.makeFolderActive(root.slug)
            }

            SettingsHoverButton {
                objectName: "renameFolder"
                compact: true
                systemImage: "pencil"
                Accessible.name: root.renameToolTip
                ToolTip.visible: hovered
                ToolTip.text: root.renameToolTip
                onClicked: root.model.beginRename(root.slug)
            }

            SettingsHoverButton {
                objectName: "removeFolder"
                compact: true
                isDestructive: true
                systemImage: "trash"
                Accessible.name: root.removeToolTip
                ToolTip.visible: hovered
                ToolTip.text: root.removeToolTip
                onClicked: root.model.removeFolder(root.slug)
            }
        }

        ColumnLayout {
            objectName: "renameEditor"
            visible: root.isEditing
            Layout.fillWidth: true
            Layout.leftMargin: 38
            spacing: 4

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                SchemeTextField {
                    id: renameField

                    objectName: "renameField"
                    Layout.fillWidth: true
                    placeholderText: "Folder name"
                    font: Style.footnoteFont
                    text: root.model.renameCategoryName
                    Accessible.name: "Folder name"
                    onTextEdited: root.model.renameCategoryName = text
                    onAccepted: root.model.commitRename()
                    Component.onCompleted: if (root.isEditing) forceActiveFocus()
                }

                SchemeButton {
                    objectName: "saveRename"
                    text: "Save"
                    font: Style.footnoteFont
                    enabled: root.model.canSaveRename
                    Accessible.name: text
                    onClicked: root.model.commitRename()
                }

                SchemeButton {
                    objectName: "cancelRename"
                    text: "Cancel"
                    font: Style.footnoteFont
                    Accessible.name: text
                    onClicked: root.model.cancelRename()
                }
            }

            Text {
                Layout.fillWidth: true
                text: "Renaming changes the label only; existing folders stay where they are."
                font: Style.captionFont
                color: Style.secondaryText
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
