// The welcome window of a new installation: 640×480. Its pages come with the onboarding flow.
import QtQuick
import QtQuick.Controls
import Murmelvane

Window {
    id: root

    required property ShellWindows windows

    title: "Welcome to Murmelvane"
    width: 640
    height: 480
    minimumWidth: 640
    minimumHeight: 480
    color: Style.windowFill

    Label {
        anchors.centerIn: parent
        text: "Welcome to Murmelvane"
        color: Style.primaryText
        Accessible.name: text
    }
}
