// The FocusReturn keepers of the popups open now, in the order they opened: a popup opened from
// inside another one (a sheet from a menu's entry) finds there what opened the outer one.
pragma Singleton

import QtQuick

QtObject {
    property var open: []

    function add(keeper) {
        if (open.indexOf(keeper) < 0)
            open.push(keeper)
    }

    function remove(keeper) {
        const at = open.indexOf(keeper)
        if (at >= 0)
            open.splice(at, 1)
    }

    // What opened the open popup that holds `item`; null when no open popup holds it.
    function openerAround(item) {
        for (let i = open.length - 1; i >= 0; --i) {
            const popup = open[i].popup
            const frame = popup && popup.contentItem ? popup.contentItem.parent : null
            if (!frame)
                continue
            for (let at = item; at; at = at.parent) {
                if (at === frame)
                    return open[i].opener
            }
        }
        return null
    }
}
