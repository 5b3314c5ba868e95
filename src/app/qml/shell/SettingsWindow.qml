// The settings window, which is the application's main window: 940×620 (at least 860×520), its
// content the settings root view over the window's own root model.
import QtQuick
import Murmelvane

Window {
    id: window

    required property ShellWindows windows
    required property SettingsRootModel root

    title: "Murmelvane Settings"
    width: 940
    height: 620
    minimumWidth: 860
    minimumHeight: 520
    color: Style.pageFill

    // Ctrl+Q quits as the tray menu's "Quit Murmelvane" does, asking first while a recording runs.
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.WindowShortcut
        onActivated: window.windows.quit()
    }

    SettingsRootView {
        anchors.fill: parent
        root: window.root
    }
}
