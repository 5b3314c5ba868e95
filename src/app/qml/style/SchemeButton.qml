// The application's push button, in the scheme's colours: a rounded fill with a hairline outline,
// its text in the scheme's text colour; the highlighted (default) one filled deep enough for white
// text (the accent, or `tint`: red for a destructive choice); a flat one shows its fill only while
// pressed; the focus ring while it has the keyboard focus. A disabled one shows its text in the
// secondary colour on the plain fill, also when highlighted. A checked one that is not filled (a
// segment whose caller tints its background) keeps the scheme's text colour: the stock button
// letters every checked button in white, which read at 1.3:1 on a light tint. With `dark` it takes the dark scheme's
// colours whatever the desktop's, for a surface that is dark in either (the alarm panel).
// From the keyboard and a screen reader it behaves as FocusButton does (Tab, the ring, Space,
// Return and Enter, the Press action): it is the stock look of the same button, and every push
// button of the stock look is one of these.
import QtQuick
import QtQuick.Controls
import Murmelvane

Button {
    id: control

    property bool dark: Style.dark
    property color tint: Style.accentFill
    readonly property bool filled: highlighted && enabled
    // The corner radius of the button's shape when a caller draws its own, for the focus ring.
    property real focusRadius: Style.controlRadius
    // What a screen reader is told it is (see FocusButton).
    property int accessibleRole: Accessible.Button

    palette.button: Style.buttonFillIn(dark)
    palette.mid: Style.buttonPressedFillIn(dark)
    palette.buttonText: enabled ? Style.primaryTextIn(dark) : Style.secondaryTextIn(dark)
    palette.windowText: enabled ? Style.primaryTextIn(dark) : Style.secondaryTextIn(dark)
    palette.brightText: filled ? Style.onFillText : enabled ? Style.primaryTextIn(dark) : Style.secondaryTextIn(dark)
    palette.highlight: Style.accent
    focusPolicy: Qt.StrongFocus
    Accessible.role: control.accessibleRole
    Keys.onShortcutOverride: (event) => event.accepted = actions.presses(event)
    Keys.onReturnPressed: actions.activate()
    Keys.onEnterPressed: actions.activate()

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 28
        radius: Style.controlRadius
        color: control.filled ? (control.down ? Qt.darker(control.tint, 1.15) : control.tint)
                              : control.down ? Style.buttonPressedFillIn(control.dark)
                              : control.flat ? "transparent" : Style.buttonFillIn(control.dark)
        border.width: control.filled || control.flat ? 0 : 1
        border.color: Style.cardStrokeIn(control.dark)
    }

    ButtonActions {
        id: actions
        button: control
    }

    KeptRole {
        role: control.accessibleRole
    }

    FocusRing {
        shown: control.visualFocus
        targetRadius: control.focusRadius
    }
}
