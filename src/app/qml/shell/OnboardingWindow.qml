// The welcome window of a new installation: 640×480, its content the welcome flow.
import QtQuick
import Murmelvane

Window {
    id: root

    required property ShellWindows windows
    required property OnboardingFlowModel flow

    title: "Welcome to Murmelvane"
    width: 640
    height: 480
    minimumWidth: 640
    minimumHeight: 480
    maximumWidth: 640
    maximumHeight: 480
    color: Style.pageFill

    // Ctrl+Q quits as the tray menu's "Quit Murmelvane" does, asking first while a recording runs.
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.WindowShortcut
        onActivated: root.windows.quit()
    }

    OnboardingFlowView {
        anchors.fill: parent
        flow: root.flow
    }
}
