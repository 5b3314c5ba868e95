// A person who starts a wait from a control (a sign-in that awaits the browser, a Drive folder that
// awaits its picker) keeps their place: while the wait lasts its own Cancel has the keys, taken from
// the control, which is hidden or disabled meanwhile; when the wait ends the control takes them
// back, unless the person had moved on from the Cancel. Left to Qt Quick they go to the window's
// root, where nothing has them and the next Tab starts over at the window's first control. The
// control names itself `opener` before it starts the wait.
import QtQuick

QtObject {
    id: keeper

    required property bool waiting
    required property Item cancel
    property Item opener: null
    // Whether the Cancel had the keys when last seen: hiding it at the wait's end takes them away
    // and does not count as the person moving on.
    property bool cancelHeld: false

    // Once the bindings that hide and show the controls have followed the wait.
    function follow() {
        const opener = keeper.opener
        if (!opener)
            return
        if (keeper.waiting) {
            if (keeper.cancel.visible && keeper.cancel.enabled)
                keeper.cancel.forceActiveFocus(Qt.OtherFocusReason)
            return
        }
        keeper.opener = null
        if (keeper.cancelHeld && opener.visible && opener.enabled)
            opener.forceActiveFocus(Qt.OtherFocusReason)
        keeper.cancelHeld = false
    }

    onWaitingChanged: followLater.restart()

    // Once the views have followed the change: the Cancel shows, or the button is enabled again.
    readonly property Timer followLater: Timer {
        interval: 0
        onTriggered: keeper.follow()
    }

    readonly property Connections watch: Connections {
        target: keeper.cancel

        function onActiveFocusChanged() {
            if (keeper.cancel.visible)
                keeper.cancelHeld = keeper.cancel.activeFocus
        }
    }
}
