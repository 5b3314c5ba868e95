// The application's push button, in the scheme's colours: a rounded fill with a hairline outline,
// its text in the scheme's text colour; the highlighted (default) one filled deep enough for white
// text (the accent, or `tint`: red for a destructive choice); a flat one shows its fill only while
// pressed; a ring while it has the keyboard focus. A disabled one shows its text in the secondary
// colour on the plain fill, also when highlighted. With `dark` it takes the dark scheme's colours
// whatever the desktop's, for a surface that is dark in either (the alarm panel).
import QtQuick
import QtQuick.Controls
import Murmelvane

Button {
    id: control

    property bool dark: Style.dark
    property color tint: Style.accentFill
    readonly property bool filled: highlighted && enabled

    palette.button: Style.buttonFillIn(dark)
    palette.mid: Style.buttonPressedFillIn(dark)
    palette.buttonText: enabled ? Style.primaryTextIn(dark) : Style.secondaryTextIn(dark)
    palette.windowText: enabled ? Style.primaryTextIn(dark) : Style.secondaryTextIn(dark)
    palette.brightText: enabled ? Style.onFillText : Style.secondaryTextIn(dark)
    palette.highlight: Style.accent

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 28
        radius: Style.controlRadius
        color: control.filled ? (control.down ? Qt.darker(control.tint, 1.15) : control.tint)
                              : control.down ? Style.buttonPressedFillIn(control.dark)
                              : control.flat ? "transparent" : Style.buttonFillIn(control.dark)
        border.width: control.visualFocus ? 2 : control.filled || control.flat ? 0 : 1
        border.color: control.visualFocus ? (control.filled ? Style.onFillText : Style.accent)
                                          : Style.cardStrokeIn(control.dark)
    }
}
