// What makes a button act as a click does from a screen reader's Press and Toggle actions and from
// Return and Enter (Space is the control's own): FocusButton and the scheme's stock controls each
// hold one, and hand it the keys (Keys.onShortcutOverride, onReturnPressed, onEnterPressed), so that
// a focused button takes Return before the window's default action, as on the desktops.
import QtQuick
import QtQuick.Templates as T

Item {
    id: actions

    required property T.AbstractButton button

    // Whether a key is one that presses the focused button.
    function presses(event) {
        return event.key === Qt.Key_Return || event.key === Qt.Key_Enter
    }

    // What a click does: a checkable button changes its state first (a checked one of an exclusive
    // group stays checked), then the click. Nothing while disabled.
    function activate() {
        const button = actions.button
        if (!button.enabled)
            return
        if (button.checkable && !(button.autoExclusive && button.checked)) {
            button.toggle()
            button.toggled()
        }
        button.clicked()
    }

    visible: false

    Connections {
        target: actions.button.Accessible

        function onPressAction() {
            actions.activate()
        }

        function onToggleAction() {
            actions.activate()
        }
    }
}
