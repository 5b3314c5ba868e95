// One Drive destination on the Cloud Sync page: the Drive logo, its name (with the shared-drive
// badge), account and path, the menu of the files it receives, and the reconnect and remove buttons.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

SettingsInnerPanel {
    id: root

    required property CloudSyncSettingsModel page
    required property string destinationId
    required property string name
    required property bool isSharedDrive
    required property string account
    required property string displayPath
    required property string filesLabel
    required property bool includeRecap
    required property bool includeMetadata
    required property bool includeTranscript
    required property bool includeAudio
    required property string policyHelp
    required property string reconnectHelp
    required property string removeHelp

    objectName: "destination " + name

    GoogleDriveLogoMark {
        size: 28
        imageSize: 18
        cornerRadius: Style.tileRadius
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 3
        RowLayout {
            spacing: 6
            Text {
                objectName: "name"
                text: root.name
                font: Style.footnoteSemibold
                color: Style.primaryText
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Label {
                visible: root.isSharedDrive
                text: "shared drive"
                font.family: Style.caption2Font.family
                font.pixelSize: Style.caption2Font.pixelSize
                font.weight: Font.DemiBold
                color: Style.accentText
                leftPadding: 5
                rightPadding: 5
                topPadding: 2
                bottomPadding: 2
                background: Rectangle {
                    radius: height / 2
                    color: Qt.rgba(Style.blue.r, Style.blue.g, Style.blue.b, 0.12)
                }
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Text {
            objectName: "account"
            Layout.fillWidth: true
            text: root.account
            font: Style.captionFont
            color: Style.secondaryText
            elide: Text.ElideMiddle
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "displayPath"
            Layout.fillWidth: true
            text: root.displayPath
            font: Style.captionMonospacedFont
            color: Style.secondaryText
            elide: Text.ElideMiddle
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Item {
        implicitWidth: 12
    }

    SettingsHoverButton {
        id: policyButton
        objectName: "policyMenu"
        text: root.filesLabel
        systemImage: "doc.badge.arrow.up"
        Accessible.name: root.filesLabel
        Accessible.description: root.policyHelp
        ToolTip.text: root.policyHelp
        ToolTip.visible: hovered
        onClicked: {
            const bottom = policyButton.mapToItem(null, 0, policyButton.height).y + policyMenu.implicitHeight;
            policyMenu.y = bottom > policyButton.Window.height ? -policyMenu.implicitHeight : policyButton.height;
            policyMenu.open();
        }

        SchemePopup {
            id: policyMenu
            objectName: "policyPopup"
            // Right-aligned under the button (above it where the window ends below: see onClicked).
            x: policyButton.width - width

            padding: 4
            implicitWidth: 340

            component PolicyItem: SchemeMenuItem {
                required property string flag
                Layout.fillWidth: true
                checkable: true
                Accessible.role: Accessible.CheckBox
                KeptRole {
                    role: Accessible.CheckBox
                }
                Accessible.name: text
                onTriggered: {
                    root.page.setPolicyFlag(root.destinationId, flag, checked);
                    policyMenu.close();
                }
            }

            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 0
                PolicyItem {
                    objectName: "includeRecap"
                    flag: "includeRecap"
                    text: "Recap Google Doc - formatted recap document"
                    checked: root.includeRecap
                }
                PolicyItem {
                    objectName: "includeMetadata"
                    flag: "includeMetadata"
                    text: "Metadata - calendar, folder, and sync metadata"
                    checked: root.includeMetadata
                }
                PolicyItem {
                    objectName: "includeTranscript"
                    flag: "includeTranscript"
                    text: "Transcript - source transcript files"
                    checked: root.includeTranscript
                }
                PolicyItem {
                    objectName: "includeAudio"
                    flag: "includeAudio"
                    text: "Audio - recorded audio file"
                    checked: root.includeAudio
                }
                SchemeMenuSeparator {
                    Layout.fillWidth: true
                }
                SchemeMenuItem {
                    objectName: "useRecommended"
                    Layout.fillWidth: true
                    text: "Use Recommended"
                    icon.source: Style.symbolSource("checkmark.shield", Style.primaryText)
                    Accessible.name: text
                    onTriggered: {
                        root.page.useRecommendedPolicy(root.destinationId);
                        policyMenu.close();
                    }
                }
            }
        }
    }

    SettingsHoverButton {
        objectName: "reconnect"
        compact: true
        systemImage: "arrow.trianglehead.2.clockwise.rotate.90"
        Accessible.name: root.reconnectHelp
        ToolTip.text: root.reconnectHelp
        ToolTip.visible: hovered
        onClicked: root.page.reconnectDestination(root.destinationId)
    }

    SettingsHoverButton {
        objectName: "remove"
        compact: true
        isDestructive: true
        systemImage: "trash"
        Accessible.name: root.removeHelp
        ToolTip.text: root.removeHelp
        ToolTip.visible: hovered
        onClicked: root.page.removeDestination(root.destinationId)
    }
}
