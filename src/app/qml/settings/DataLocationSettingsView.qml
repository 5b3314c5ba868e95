// The Storage page's data location: the data folder, its "Change" and "Open" buttons.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property DataLocationSettingsModel model

    spacing: 16

    ColumnLayout {
        objectName: "dataLocation"
        Layout.fillWidth: true
        spacing: 10

        SettingsSubsectionHeader {
            Layout.fillWidth: true
            title: "Data Location"
            subtitle: "Root folder for recordings and app files"
            systemImage: "externaldrive"
        }

        SettingsInsetRow {
            contentItem: RowLayout {
                spacing: 10
                SettingsSymbolTile {
                    symbol: "folder.fill"
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        text: "Current Folder"
                        font: Style.footnoteSemibold
                        color: Style.primaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    MiddleElidedSelectableText {
                        objectName: "dataDirectoryPath"
                        Layout.fillWidth: true
                        // A long path takes the room left, never the buttons' room.
                        Layout.preferredWidth: 0
                        text: root.model.dataDirectoryPath
                        font: Style.captionMonospacedFont
                        color: Style.secondaryText
                    }
                }
                Item {
                    Layout.minimumWidth: 12
                }
                SettingsHoverButton {
                    objectName: "changeDataDirectory"
                    visible: root.model.canChooseDataDirectory
                    text: "Change"
                    systemImage: "folder.badge.gearshape"
                    onClicked: root.model.chooseDataDirectory()
                }
                SettingsHoverButton {
                    objectName: "openDataDirectory"
                    text: "Open"
                    systemImage: "arrow.right.circle"
                    onClicked: root.model.openDataDirectory()
                }
            }
        }

        Text {
            Layout.fillWidth: true
            text: "Existing recordings stay where they are when this changes."
            font: Style.captionFont
            color: Style.secondaryText
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
