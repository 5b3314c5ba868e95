// A popup surface in the scheme's colours (see SchemeMenu), for menus built of a custom column.
import QtQuick
import QtQuick.Controls
import Murmelvane

Popup {
    palette.window: Style.menuFill
    palette.dark: Style.menuStroke
}
