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
    // What a screen reader is told it is: a push button unless it is a menu's button, a link, a
    // list's row… (see KeptRole).
    property int accessibleRole: Accessible.Button
    // What a screen reader is told of its check: the button's own, unless the view says otherwise
    // (a tile that is the chosen one of its row, and chosen by a click rather than toggled).
    property bool accessibleCheckable: control.checkable
    property bool accessibleChecked: control.checked

    focusPolicy: Qt.StrongFocus
    Accessible.role: control.accessibleRole
    Accessible.checkable: control.accessibleCheckable
    Accessible.checked: control.accessibleChecked
    Keys.onShortcutOverride: (event) => event.accepted = actions.presses(event)
    Keys.onReturnPressed: actions.activate()
    Keys.onEnterPressed: actions.activate()

    ButtonActions {
        id: actions
        button: control
    }

    KeptRole {
        role: control.accessibleRole
        keepsCheck: true
        checkable: control.accessibleCheckable
        checked: control.accessibleChecked
    }

    FocusRing {
        shown: control.focusShown
        targetRadius: control.focusRadius
    }
}
