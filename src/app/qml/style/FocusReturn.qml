// What held the keys before a popup opened (a menu, a sheet, an alert) gets them back when it
// closes, as on the desktops, unless what the popup did gave them elsewhere (a window or a field it
// opened). Left to Qt Quick they go to the window's root, where nothing has them and the next Tab
// starts over at the window's first control. Put one in the popup.
//
// A popup opened from inside another (a sheet a menu's "Rename…" brings) gives them back to what
// opened the outer one: the menu and its entry are gone by the time the sheet closes.
import QtQuick
import QtQuick.Templates as T
import Murmelvane

QtObject {
    id: keeper

    required property T.Popup popup
    // What held the keys when the popup was about to show.
    property Item opener: null

    readonly property Connections watch: Connections {
        target: keeper.popup

        function onAboutToShow() {
            const holder = keeper.popup.parent ? keeper.popup.parent.Window.activeFocusItem : null
            keeper.opener = (holder ? FocusKeepers.openerAround(holder) : null) ?? holder
            FocusKeepers.add(keeper)
        }

        function onClosed() {
            FocusKeepers.remove(keeper)
            const back = keeper.opener
            keeper.opener = null
            if (!back || !back.visible || !back.enabled)
                return
            const holder = back.Window.activeFocusItem
            if (!holder || holder === back.Window.contentItem || holder.parent === null || holder === back)
                back.forceActiveFocus(Qt.PopupFocusReason)
        }
    }

    Component.onDestruction: FocusKeepers.remove(keeper)
}
