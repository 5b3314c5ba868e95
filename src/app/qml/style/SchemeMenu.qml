// A menu drawn in the scheme's colours, also after the scheme changes while the window is open.
// Take SchemeMenuItem and SchemeMenuSeparator inside it: entries in a popup do not follow the
// popup's palette and would keep the style's light colours on a dark surface. When it closes, the
// keys go back to what had them when it opened (FocusReturn), and so do they when a sheet one of
// its entries opened closes.
import QtQuick
import QtQuick.Controls
import Murmelvane

Menu {
    id: menu

    palette.window: Style.menuFill
    palette.dark: Style.menuStroke

    FocusReturn {
        popup: menu
    }
}
