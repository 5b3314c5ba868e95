// A text field in the scheme's colours (see SchemeDialog): its fill, text, placeholder, selection
// and outline, which shows where the field is (the accent while it has the focus).
import QtQuick
import QtQuick.Controls
import Murmelvane

TextField {
    palette.base: Style.cardFill
    palette.text: enabled ? Style.primaryText : Style.secondaryText
    placeholderTextColor: Style.secondaryText
    palette.highlight: Style.accent
    palette.highlightedText: "white"
    palette.mid: Style.controlEdge
}
