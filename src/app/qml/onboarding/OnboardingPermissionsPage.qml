// The welcome flow's permissions page: the microphone, the system audio and notifications, each
// with its state and the action that can fix it.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

OnboardingPageCard {
    id: page

    required property OnboardingFlowModel flow

    icon: "lock.shield"
    title: "Let Murmelvane hear the meeting"
    text: "Recording needs the microphone. System audio is what captures the other people on the call — without it you only get your own side."
    contentSpacing: 10

    Repeater {
        model: page.flow.permissionRows

        delegate: OnboardingPermissionRow {
            required property var model
            key: model.key
            title: model.title
            text: model.text
            trailing: model.trailing
            onAllow: page.flow.allow(key)
            onOpenSettings: page.flow.openPermissionSettings(key)
        }
    }

    Label {
        Layout.fillWidth: true
        Layout.topMargin: 2
        text: "You can grant these later in Settings, but recording will not work without the microphone."
        font: Style.captionFont
        color: Style.secondaryText
        wrapMode: Text.WordWrap
        Accessible.name: text
    }
}
