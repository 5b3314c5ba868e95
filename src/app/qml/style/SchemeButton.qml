// A push button in the scheme's colours (see SchemeDialog): its fill, pressed fill and text, the
// highlighted (default) one on the accent with white text, and the focus ring. A caller may give
// the highlighted one another fill through palette.dark (red for a destructive choice). A disabled
// one shows its text in the secondary colour, on the plain fill also when highlighted.
import QtQuick
import QtQuick.Controls
import Murmelvane

Button {
    palette.button: Style.buttonFill
    palette.mid: Style.buttonPressedFill
    palette.buttonText: enabled ? Style.primaryText : Style.secondaryText
    palette.windowText: enabled ? Style.primaryText : Style.secondaryText
    palette.dark: enabled ? Style.accent : Style.buttonFill
    palette.brightText: enabled ? "white" : Style.secondaryText
    palette.highlight: Style.accent
}
