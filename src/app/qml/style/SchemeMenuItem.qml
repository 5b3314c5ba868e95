// A menu entry in the scheme's colours (see SchemeMenu): its text, check mark and arrow, and the
// fills of the entry under the pointer and of the pressed one.
//
// In a stock menu the menu takes the keys (the arrows, Return). In a custom menu (SchemePopup) the
// entry does it as the stock menu would: the arrows move between the entries, top to bottom and
// round, scrolling a long list to the next one, and Return or Space choose the focused entry. An
// entry the menu does not show is never reached by the keys: the stock menu's arrows pass over the
// disabled entries and those Tab does not reach, but not over hidden ones.
import QtQuick
import QtQuick.Controls
import Murmelvane

MenuItem {
    id: control

    // What SchemePopup looks for when it opens.
    readonly property bool schemeMenuEntry: true

    // The entries of the custom menu this entry is in, top to bottom: those shown and enabled.
    function menuEntries() {
        let top = control
        while (top.parent && top.parent !== Overlay.overlay)
            top = top.parent
        const found = []
        const visit = (item) => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (!child.visible)
                    continue
                if (child.schemeMenuEntry === true) {
                    if (child.enabled)
                        found.push(child)
                } else {
                    visit(child)
                }
            }
        }
        visit(top)
        const y = (item) => item.mapToItem(top, 0, 0).y
        return found.sort((a, b) => y(a) - y(b))
    }

    // Gives the keys to the checked entry of this entry's menu, or else to its first; its ring
    // shows once the arrows move, as a stock menu marks nothing until then.
    function focusMenu() {
        const entries = control.menuEntries()
        const target = entries.find(entry => entry.checked) || entries[0]
        if (target)
            target.forceActiveFocus(Qt.PopupFocusReason)
    }

    function focusNeighbour(step) {
        const view = control.ListView.view
        if (view && view.count > 0) {
            const index = view.indexAt(control.x + 1, control.y + 1)
            if (index >= 0) {
                const next = (index + step + view.count) % view.count
                view.positionViewAtIndex(next, ListView.Contain)
                const item = view.itemAtIndex(next)
                if (item)
                    item.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
        const entries = control.menuEntries()
        const at = entries.indexOf(control)
        if (entries.length > 0)
            entries[(at + step + entries.length) % entries.length].forceActiveFocus(Qt.TabFocusReason)
    }

    activeFocusOnTab: visible
    palette.windowText: Style.primaryText
    palette.light: Style.menuHighlight
    palette.midlight: Style.menuPressed

    Keys.onUpPressed: (event) => {
        event.accepted = control.menu === null
        if (event.accepted)
            control.focusNeighbour(-1)
    }
    Keys.onDownPressed: (event) => {
        event.accepted = control.menu === null
        if (event.accepted)
            control.focusNeighbour(1)
    }
    Keys.onReturnPressed: (event) => {
        event.accepted = control.menu === null
        if (event.accepted)
            actions.activate()
    }
    Keys.onEnterPressed: (event) => {
        event.accepted = control.menu === null
        if (event.accepted)
            actions.activate()
    }
    // An entry of a long list reached by the keys is scrolled into sight.
    onActiveFocusChanged: {
        const view = control.ListView.view
        if (activeFocus && view) {
            const index = view.indexAt(control.x + 1, control.y + 1)
            if (index >= 0)
                view.positionViewAtIndex(index, ListView.Contain)
        }
    }

    // Inside the entry: a list around it clips what stands outside.
    Item {
        anchors.fill: parent
        anchors.margins: Style.focusRingWidth + 1

        FocusRing {
            shown: control.visualFocus && control.menu === null
            targetRadius: 3
        }
    }

    // A screen reader's Press triggers the entry.
    ButtonActions {
        id: actions
        button: control
    }
}
