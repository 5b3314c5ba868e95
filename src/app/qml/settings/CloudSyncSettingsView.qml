// The Cloud Sync page: the routing banner, the Drive folder picker's status with Open Again, Copy
// Link and Cancel, the Drive destinations and the folder routes. The model holds every rule; this
// file lays out and forwards.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property CloudSyncSettingsModel model

    spacing: 16
    Component.onCompleted: root.model.shown()

    component PanelButton: SchemeButton {
        property string systemImage
        font: Style.footnoteFont
        icon.source: Style.symbolSource(systemImage, Style.primaryText)
        icon.width: Style.symbolSize(12)
        icon.height: Style.symbolSize(12)
        Accessible.name: text
        ToolTip.visible: hovered
    }

    // A folder's picker started from its route menu keeps the person's place while it is awaited.
    WaitFocus {
        id: pickerFocus
        waiting: root.model.isWaitingForPicker
        cancel: cancelPicker
    }

    SettingsPageHeader {
        Layout.fillWidth: true
        title: "Cloud Sync"
        subtitle: "Route selected folders to Google Drive"
        systemImage: "icloud.and.arrow.up"
    }

    Rectangle {
        objectName: "routingBanner"
        Layout.fillWidth: true
        implicitHeight: banner.implicitHeight + 20
        radius: Style.chipRadius
        color: Qt.rgba(Style.green.r, Style.green.g, Style.green.b, 0.045)
        border.width: 1
        border.color: Qt.rgba(Style.green.r, Style.green.g, Style.green.b, 0.14)

        RowLayout {
            id: banner
            anchors.fill: parent
            anchors.margins: 10
            spacing: 10
            CloudSyncIconTile {
                Layout.alignment: Qt.AlignTop
                symbol: "lock.shield"
                tint: Style.green
            }
            CloudSyncPanelText {
                Layout.fillWidth: true
                spacing: 3
                title: "Folders stay local unless you route them."
                explanation: "Use destinations for the exact Drive folders you want to share, then assign each "
                             + "Murmelvane folder to one destination or keep it local."
            }
        }
    }

    SettingsInnerPanel {
        objectName: "pickerStatus"
        visible: root.model.showsPickerStatus

        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 28
            implicitHeight: 28
            BusyIndicator {
                anchors.centerIn: parent
                visible: root.model.isWaitingForPicker
                implicitWidth: 18
                implicitHeight: 18
                running: visible
                Accessible.name: "Waiting for the Google Drive folder selection"
            }
            CloudSyncIconTile {
                visible: !root.model.isWaitingForPicker
                symbol: "info.circle"
                tint: Style.accent
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "pickerStatusMessage"
                Layout.fillWidth: true
                text: root.model.pickerStatusMessage
                font: Style.footnoteFont
                color: Style.secondaryText
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            RowLayout {
                objectName: "pickerButtons"
                visible: root.model.isWaitingForPicker
                spacing: 8
                PanelButton {
                    objectName: "openAgain"
                    text: "Open Again"
                    systemImage: "arrow.up.forward.app"
                    ToolTip.text: "Open the Google Drive picker link again in your default browser"
                    onClicked: root.model.openPickerAgain()
                }
                PanelButton {
                    objectName: "copyLink"
                    text: "Copy Link"
                    systemImage: "doc.on.doc"
                    ToolTip.text: "Copy the picker link so you can paste it into a specific Chrome profile"
                    onClicked: root.model.copyPickerLink()
                }
                PanelButton {
                    id: cancelPicker
                    objectName: "cancelPicker"
                    text: "Cancel"
                    systemImage: "xmark"
                    ToolTip.text: "Cancel this Google Drive folder selection"
                    onClicked: root.model.cancelPicker()
                }
            }
        }

        Item {
            Layout.fillWidth: true
        }
    }

    SettingsCard {
        objectName: "destinationsCard"
        Layout.fillWidth: true
        ColumnLayout {
            anchors.fill: parent
            spacing: 12
            SettingsSubsectionHeader {
                Layout.fillWidth: true
                title: "Drive Destinations"
                subtitle: "Named Google Drive folders used by routing rules"
                systemImage: "externaldrive.badge.icloud"
            }
            SettingsInnerPanel {
                objectName: "destinationsEmptyState"
                visible: root.model.showsDestinationsEmptyState
                Rectangle {
                    implicitWidth: 28
                    implicitHeight: 28
                    radius: Style.rowRadius
                    color: Style.insetFill
                    SymbolIcon {
                        anchors.centerIn: parent
                        symbol: "externaldrive.badge.plus"
                        size: Style.symbolSize(15)
                        color: Style.secondaryText
                    }
                }
                CloudSyncPanelText {
                    Layout.fillWidth: true
                    title: "No Drive destinations"
                    explanation: "Choose a Drive folder from a local folder below. Murmelvane will create the "
                                 + "destination automatically."
                }
            }
            Repeater {
                model: root.model.destinations
                delegate: CloudSyncDestinationRow {
                    Layout.fillWidth: true
                    page: root.model
                }
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Style.cardStroke
    }

    SettingsCard {
        objectName: "routingCard"
        Layout.fillWidth: true
        ColumnLayout {
            anchors.fill: parent
            spacing: 12
            SettingsSubsectionHeader {
                Layout.fillWidth: true
                title: "Folder Routing"
                subtitle: "Choose what each local folder does after a successful recap"
                systemImage: "point.3.connected.trianglepath.dotted"
            }
            Repeater {
                model: root.model.folders
                delegate: CloudSyncFolderRow {
                    Layout.fillWidth: true
                    page: root.model
                    onChoosingDriveFolder: (opener) => pickerFocus.opener = opener
                }
            }
        }
    }
}
