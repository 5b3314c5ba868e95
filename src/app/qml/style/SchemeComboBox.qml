// A choice list in the scheme's colours (see SchemeDialog): the closed box, its arrows, and the
// open list with the entry under the pointer. The list's entries are drawn here: the style's own
// take their fills from the popup, which keeps the colours of the moment it was made.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Murmelvane

ComboBox {
    id: control

    // A screen reader's Press opens the list, as Space does.
    Accessible.onPressAction: control.popup.open()

    palette.button: Style.buttonFill
    palette.mid: Style.buttonPressedFill
    palette.buttonText: enabled ? Style.primaryText : Style.secondaryText
    palette.text: Style.primaryText
    palette.base: Style.cardFill
    palette.dark: Style.secondaryText
    palette.highlight: Style.accent
    palette.highlightedText: Style.primaryText
    palette.window: Style.menuFill

    delegate: ItemDelegate {
        required property int index

        width: ListView.view.width
        text: control.textAt(index)
        font.weight: control.currentIndex === index ? Font.DemiBold : Font.Normal
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled
        palette.text: Style.primaryText
        palette.highlightedText: Style.primaryText
        palette.light: Style.menuHighlight
        palette.midlight: Style.menuPressed
        palette.highlight: Style.accent
    }
}
