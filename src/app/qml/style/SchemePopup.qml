// A popup surface in the scheme's colours (see SchemeMenu), for menus built of a custom column.
// It takes the keys while it is open, as a stock menu does, so that Escape closes it.
import QtQuick
import QtQuick.Controls
import Murmelvane

Popup {
    focus: true
    palette.window: Style.menuFill
    palette.dark: Style.menuStroke
}
