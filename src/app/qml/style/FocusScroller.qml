// Keeps the item that has the keyboard's focus inside a scrolling area's view: when Tab (or a
// screen reader) moves the focus to an item of the area that lies above or below what shows, the
// area scrolls just enough to show it, with a margin. Put one beside the Flickable (or ScrollView's
// flickable) it serves.
import QtQuick

Item {
    id: scroller

    required property Flickable flickable
    property real margin: 12

    function reveal(item) {
        const view = scroller.flickable
        if (!item || !view || !view.visible)
            return
        // Only a control Tab stops at is scrolled to. An item that holds the keys for a while
        // without being one (a shortcut's capture, or the page itself once the capture gives the
        // keys back) would otherwise drag the area to its own edge, away from what is looked at.
        if (!item.activeFocusOnTab)
            return
        let holder = item
        while (holder && holder !== view.contentItem)
            holder = holder.parent
        if (!holder)
            return
        const top = item.mapToItem(view.contentItem, 0, 0).y
        const bottom = top + item.height
        const lowest = Math.max(0, view.contentHeight - view.height)
        if (top - scroller.margin < view.contentY)
            view.contentY = Math.max(0, top - scroller.margin)
        else if (bottom + scroller.margin > view.contentY + view.height)
            view.contentY = Math.min(lowest, bottom + scroller.margin - view.height)
    }

    visible: false

    Connections {
        target: scroller.Window

        function onActiveFocusItemChanged() {
            scroller.reveal(scroller.Window.activeFocusItem)
        }
    }
}
