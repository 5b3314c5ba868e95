// A popup surface in the scheme's colours (see SchemeMenu), for menus built of a custom column.
// It takes the keys while it is open, as a stock menu does, so that Escape closes it, and gives
// them to its checked entry (or else its first) so that the arrows and Return work at once; when it
// closes they go back to what opened it.
import QtQuick
import QtQuick.Controls
import Murmelvane

Popup {
    id: popup

    focus: true
    palette.window: Style.menuFill
    palette.dark: Style.menuStroke

    // What held the keys before the menu opened: they go back to it when it closes, as on the
    // desktops, unless the choice gave them elsewhere (a window or field it opened).
    property Item opener: null

    onAboutToShow: opener = popup.parent ? popup.parent.Window.activeFocusItem : null
    onClosed: {
        const back = popup.opener
        popup.opener = null
        if (!back || !back.visible || !back.enabled)
            return
        const holder = back.Window.activeFocusItem
        if (!holder || holder === back.Window.contentItem || holder.parent === null || holder === back)
            back.forceActiveFocus(Qt.PopupFocusReason)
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
