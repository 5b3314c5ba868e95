// The settings window: 940×620 (at least 860×520). Its pages come with the main window; until
// then it names the page that was asked for.
import QtQuick
import QtQuick.Controls
import Murmelvane

Window {
    id: root

    required property ShellWindows windows

    title: "Murmelvane Settings"
    width: 940
    height: 620
    minimumWidth: 860
    minimumHeight: 520
    color: Style.windowFill

    Label {
        anchors.centerIn: parent
        text: "Settings: " + root.windows.requestedTab
        color: Style.secondaryText
        Accessible.name: text
    }
}
