// A popup surface in the scheme's colours (see SchemeMenu), for menus built of a custom column.
// It takes the keys while it is open, as a stock menu does, so that Escape closes it, and gives
// them to its checked entry (or else its first) so that the arrows and Return work at once; when it
// closes they go back to what opened it (FocusReturn).
import QtQuick
import QtQuick.Controls
import Murmelvane

Popup {
    id: popup

    focus: true
    palette.window: Style.menuFill
    palette.dark: Style.menuStroke

    FocusReturn {
        popup: popup
    }

    onOpened: {
        const visit = (item) => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.schemeMenuEntry === true && child.visible)
                    return child
                const inner = visit(child)
                if (inner)
                    return inner
            }
            return null
        }
        const entry = popup.contentItem ? visit(popup.contentItem) : null
        if (entry)
            entry.focusMenu()
    }
}
