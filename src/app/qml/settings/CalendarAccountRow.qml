// One connected Google account on the Calendar page: its colour dot, address and number of enabled
// calendars; while it is being authorized a progress indicator and Cancel, otherwise its badge, the
// Reconnect button when its access lapsed and the remove button while no flow runs.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: root

    required property CalendarSettingsModel page
    required property string email
    required property string countLine
    required property string dotColor
    required property bool needsReconnect
    required property bool isAuthorizing
    required property string badge
    required property bool showsReconnect
    required property bool canReconnect
    required property bool showsRemove
    required property string reconnectHelp
    required property string removeHelp

    readonly property color tone: needsReconnect ? Style.orange : Style.primaryText

    objectName: "account " + email
    implicitHeight: content.implicitHeight + 20
    radius: Style.chipRadius
    color: Qt.rgba(tone.r, tone.g, tone.b, needsReconnect ? 0.055 : 0.035)
    border.width: 1
    border.color: Qt.rgba(tone.r, tone.g, tone.b, needsReconnect ? 0.20 : 0.06)

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        Rectangle {
            objectName: "dot"
            implicitWidth: 12
            implicitHeight: 12
            radius: Style.controlRadius
            color: root.needsReconnect ? Style.orange : root.dotColor.length > 0 ? Style.strictHex(root.dotColor) : Style.blue
            border.width: 1
            border.color: Style.alpha(Style.onFillText, 0.55)
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            TextEdit {
                objectName: "email"
                Layout.fillWidth: true
                text: root.email
                readOnly: true
                selectByMouse: true
                font: Style.footnoteSemibold
                color: Style.primaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "countLine"
                text: root.countLine
                font: Style.captionFont
                color: Style.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Item {
            implicitWidth: 12
        }

        BusyIndicator {
            visible: root.isAuthorizing
            implicitWidth: 16
            implicitHeight: 16
            running: visible
            Accessible.name: "Waiting for " + root.email + " authorization"
        }

        SettingsHoverButton {
            objectName: "cancel"
            visible: root.isAuthorizing
            text: "Cancel"
            isDestructive: true
            Accessible.name: "Cancel authorization"
            contentItem: Text {
                text: "Cancel"
                font: Style.footnoteFont
                color: Style.redText
                Accessible.ignored: true
            }
            onClicked: root.page.cancelAuthorization()
        }

        Label {
            id: badge
            objectName: "badge"
            visible: !root.isAuthorizing
            text: root.badge
            font.family: Style.captionFont.family
            font.pixelSize: Style.captionFont.pixelSize
            font.weight: Font.DemiBold
            readonly property color badgeColor: root.needsReconnect ? Style.orange : Style.green
            color: Style.readable(badgeColor)
            leftPadding: 7
            rightPadding: 7
            topPadding: 3
            bottomPadding: 3
            background: Rectangle {
                radius: height / 2
                color: Qt.rgba(badge.badgeColor.r, badge.badgeColor.g, badge.badgeColor.b, 0.12)
            }
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        SettingsHoverButton {
            objectName: "reconnect"
            visible: root.showsReconnect
            enabled: root.canReconnect
            text: "Reconnect"
            systemImage: "arrow.triangle.2.circlepath"
            Accessible.description: root.reconnectHelp
            ToolTip.text: root.reconnectHelp
            ToolTip.visible: hovered
            onClicked: root.page.reconnectAccount(root.email)
        }

        SettingsHoverButton {
            objectName: "remove"
            visible: root.showsRemove
            isDestructive: true
            compact: true
            systemImage: "trash"
            Accessible.name: root.removeHelp
            ToolTip.text: root.removeHelp
            ToolTip.visible: hovered
            onClicked: root.page.removeAccount(root.email)
        }
    }
}
