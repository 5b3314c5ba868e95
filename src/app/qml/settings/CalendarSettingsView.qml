// The Calendar page: the connected Google accounts with their state, adding, reconnecting and
// removing one, the sync problem card and the week's meetings; or, without the Google OAuth
// client, the notice that says where it goes. The model holds every rule; this file lays out.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property CalendarSettingsModel model

    spacing: 12

    component IconTile: Rectangle {
        property string symbol
        property color tint: Style.secondaryText
        property color fill: Style.insetFill
        implicitWidth: 28
        implicitHeight: 28
        radius: Style.rowRadius
        color: fill

        SymbolIcon {
            anchors.centerIn: parent
            symbol: parent.symbol
            size: Style.symbolSize(15)
            color: parent.tint
        }
    }

    component CancelButton: SettingsHoverButton {
        text: "Cancel"
        isDestructive: true
        Accessible.name: "Cancel authorization"
        contentItem: Text {
            text: "Cancel"
            font: Style.footnoteFont
            color: Style.redText
            Accessible.ignored: true
        }
    }

    // A sign-in started from the add buttons keeps the person's place while the browser is awaited.
    WaitFocus {
        id: waitFocus
        waiting: root.model.isWaitingForNewAccount
        cancel: cancelWaiting
    }

    SettingsPageHeader {
        Layout.fillWidth: true
        title: "Calendar"
        subtitle: "Google accounts and meeting links"
        systemImage: "calendar"
    }

    // Without the Google OAuth client: the notice, and nothing more.
    Item {
        objectName: "credentialsNotice"
        visible: root.model.showsCredentialsNotice
        Layout.fillWidth: true
        implicitHeight: notice.implicitHeight + 24

        SettingsWarningCardBackground {
            anchors.fill: parent
        }

        Rectangle {
            anchors.fill: parent
            radius: Style.chipRadius
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(Style.orange.r, Style.orange.g, Style.orange.b, 0.25)
        }

        ColumnLayout {
            id: notice
            anchors.fill: parent
            anchors.margins: 12
            spacing: 8

            RowLayout {
                spacing: 7
                SymbolIcon {
                    symbol: "exclamationmark.triangle.fill"
                    size: Style.symbolSize(13)
                    color: Style.orangeText
                }
                Text {
                    text: "Credentials not configured"
                    font: Style.subheadlineSemibold
                    color: Style.primaryText
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Rectangle {
                    implicitWidth: chip.implicitWidth + 16
                    implicitHeight: chip.implicitHeight + 8
                    radius: Style.rowRadius
                    color: Style.insetFill
                    Text {
                        id: chip
                        objectName: "credentialsSource"
                        anchors.centerIn: parent
                        text: root.model.credentialsSource
                        font: Style.captionMonospacedFont
                        color: Style.primaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "Google OAuth client: " + text
                    }
                }

                Item {
                    Layout.fillWidth: true
                }

                SettingsHoverButton {
                    objectName: "getCredentials"
                    text: "Get Credentials"
                    contentItem: Text {
                        text: "Get Credentials"
                        font.family: Style.footnoteFont.family
                        font.pixelSize: Style.footnoteFont.pixelSize
                        font.underline: true
                        color: Style.accentText
                        Accessible.ignored: true
                    }
                    onClicked: root.model.openCredentialsPage()
                }
            }

            Text {
                objectName: "credentialsBuildHint"
                Layout.fillWidth: true
                text: root.model.credentialsBuildHint
                font: Style.captionFont
                color: Style.secondaryText
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    ColumnLayout {
        objectName: "accountSection"
        visible: root.model.showsAccounts
        Layout.fillWidth: true
        spacing: 12

        SettingsSubsectionHeader {
            Layout.fillWidth: true
            title: "Accounts"
            subtitle: "Connected calendars used for meeting matching"
            systemImage: "person.crop.circle.badge.checkmark"
        }

        SettingsInnerPanel {
            objectName: "emptyState"
            visible: root.model.showsEmptyState

            IconTile {
                symbol: "person.crop.circle.badge.plus"
            }
            ColumnLayout {
                spacing: 2
                Text {
                    text: "No accounts connected"
                    font: Style.footnoteSemibold
                    color: Style.primaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    text: "Calendar matching is off"
                    font: Style.captionFont
                    color: Style.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Item {
                Layout.fillWidth: true
            }
        }

        Repeater {
            model: root.model.accounts
            delegate: CalendarAccountRow {
                Layout.fillWidth: true
                page: root.model
            }
        }

        // The connect card: the wait for a new account, or the two add buttons.
        SettingsInnerPanel {
            objectName: "connectCard"

            BusyIndicator {
                visible: root.model.isWaitingForNewAccount
                implicitWidth: 16
                implicitHeight: 16
                running: visible
                Accessible.name: "Waiting for authorization"
            }
            Text {
                objectName: "waitingText"
                visible: root.model.isWaitingForNewAccount
                text: root.model.waitingText
                font: Style.footnoteFont
                color: Style.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            FocusButton {
                id: addAccount
                objectName: "addAccount"
                visible: !root.model.isWaitingForNewAccount
                enabled: root.model.canAdd
                hoverEnabled: true
                Accessible.name: "Add Google account"
                Accessible.description: root.model.addHelp
                ToolTip.text: root.model.addHelp
                ToolTip.visible: hovered
                opacity: enabled ? 1 : 0.5
                onClicked: {
                    waitFocus.opener = addAccount
                    root.model.connectAccount()
                }
                contentItem: RowLayout {
                    spacing: 10
                    IconTile {
                        symbol: "person.crop.circle.badge.plus"
                        tint: Style.accent
                        radius: Style.tileRadius
                        fill: Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.10)
                    }
                    Text {
                        text: "Add Google account"
                        font: Style.footnoteSemibold
                        color: Style.primaryText
                        Accessible.ignored: true
                    }
                }
            }

            Item {
                Layout.fillWidth: true
            }

            SettingsHoverButton {
                id: add
                objectName: "add"
                visible: !root.model.isWaitingForNewAccount
                enabled: root.model.canAdd
                text: "Add"
                systemImage: "plus"
                onClicked: {
                    waitFocus.opener = add
                    root.model.connectAccount()
                }
            }

            CancelButton {
                id: cancelWaiting
                objectName: "cancelWaiting"
                visible: root.model.isWaitingForNewAccount
                onClicked: root.model.cancelAuthorization()
            }

        }

        // Calendar sync problems, with the reconnect of the first account that needs it.
        Item {
            objectName: "syncStatusCard"
            visible: root.model.showsSyncStatus
            Layout.fillWidth: true
            implicitHeight: syncContent.implicitHeight + 20

            SettingsWarningCardBackground {
                anchors.fill: parent
            }

            Rectangle {
                anchors.fill: parent
                radius: Style.chipRadius
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(Style.orange.r, Style.orange.g, Style.orange.b, 0.22)
            }

            RowLayout {
                id: syncContent
                anchors.fill: parent
                anchors.margins: 10
                spacing: 8

                Item {
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 14
                    implicitHeight: 14
                    SymbolIcon {
                        anchors.centerIn: parent
                        symbol: "exclamationmark.triangle.fill"
                        size: Style.symbolSize(13)
                        color: Style.orangeText
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 5

                    TextEdit {
                        objectName: "syncStatusMessage"
                        Layout.fillWidth: true
                        text: root.model.syncStatusMessage
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        font: Style.captionFont
                        color: Style.secondaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    SettingsHoverButton {
                        objectName: "syncReconnect"
                        visible: root.model.syncReconnectEmail.length > 0
                        enabled: root.model.canReconnect
                        text: root.model.syncReconnectTitle
                        systemImage: "arrow.triangle.2.circlepath"
                        onClicked: root.model.reconnectAccount(root.model.syncReconnectEmail)
                    }
                }
            }
        }

        ColumnLayout {
            objectName: "previewSection"
            visible: root.model.showsPreview
            Layout.fillWidth: true
            spacing: 0

            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                implicitHeight: 1
                color: Style.cardStroke
            }

            WeekEventsPreview {
                Layout.fillWidth: true
                Layout.topMargin: 4
                model: root.model.preview
            }
        }
    }
}
