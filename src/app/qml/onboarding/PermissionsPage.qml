// The Permissions page: the four permissions with their states and actions, the two hint lines of
// what only the desktop's own settings can switch on, and the refresh. Showing the page asks every
// status again.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property PermissionsPageModel model

    spacing: 12
    Component.onCompleted: root.model.pageShown()

    SettingsPageHeader {
        Layout.fillWidth: true
        title: "Permissions"
        subtitle: "Microphone, system audio and notifications"
        systemImage: "lock.shield"
    }

    // Each row, with the hint line under the two that only the desktop's settings can switch on.
    Repeater {
        model: root.model.rows

        delegate: ColumnLayout {
            id: entry

            required property var model
            readonly property bool showsHint: entry.model.key === "accessibility" ? root.model.showsAccessibilityHint
                                            : entry.model.key === "systemAudio" ? root.model.showsSystemAudioHint
                                            : false

            Layout.fillWidth: true
            spacing: 12

            PermissionRowCompact {
                key: entry.model.key
                icon: entry.model.icon
                title: entry.model.title
                description: entry.model.description
                tone: entry.model.tone
                pillLabel: entry.model.pillLabel
                actionLabel: entry.model.actionLabel
                showsAction: entry.model.showsAction
                onAction: root.model.act(entry.model.key)
            }

            Label {
                objectName: entry.model.key + "Hint"
                visible: entry.showsHint
                Layout.fillWidth: true
                Layout.leftMargin: 24
                text: entry.model.key === "accessibility" ? root.model.accessibilityHint : root.model.systemAudioHint
                font: Style.captionFont
                color: Style.orangeText
                wrapMode: Text.WordWrap
                Accessible.name: text
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        implicitHeight: 1
        color: Style.cardStroke
    }

    SettingsHoverButton {
        objectName: "refreshStatus"
        text: "Refresh Status"
        systemImage: "arrow.clockwise"
        onClicked: root.model.refresh()
    }
}
