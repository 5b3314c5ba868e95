// A push button of our own look that behaves as the stock one does for a person on the keyboard
// and a screen reader: Tab and Shift+Tab reach it, it shows the focus ring while it has the focus
// from the keyboard, Space, Return and Enter press it, and the accessibility bus's Press action
// presses it (ButtonActions). A checkable one toggles, and says so. Every custom button of the
// views is one of these; the look (background, content) is the caller's.
import QtQuick
import QtQuick.Controls
import Murmelvane

AbstractButton {
    id: control

    // The corner radius of the button's shape, for the focus ring.
    property real focusRadius: 4
    // Whether the ring shows: while the button has the focus from the keyboard, or (a list's row
    // that takes no focus itself) while its list has it and the row is the current one.
    property bool focusShown: control.visualFocus
    // See ButtonActions.acts.
    property bool acts: true

    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.checkable: control.checkable
    Accessible.checked: control.checked
    Keys.onShortcutOverride: (event) => event.accepted = actions.presses(event)
    Keys.onReturnPressed: actions.activate()
    Keys.onEnterPressed: actions.activate()

    ButtonActions {
        id: actions
        button: control
        acts: control.acts
    }

    FocusRing {
        shown: control.focusShown
        targetRadius: control.focusRadius
    }
}
