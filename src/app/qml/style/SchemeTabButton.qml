// A tab (a segment of a mode bar) in the scheme's colours: the chosen one filled with the deep
// accent and lettered in white, the others on the button fill with a hairline, in the scheme's text
// colour. Qt's basic tab takes the palette's dark colour for the tabs not chosen, which does not
// follow our scheme and drew them near-black on a light page. The basic tab's size stays. The bar is
// one stop of the Tab chain: the arrows choose the neighbouring tab, as in the desktops' tab bars.
import QtQuick
import QtQuick.Controls
import Murmelvane

TabButton {
    id: control

    // Chooses this tab as a click does.
    function press() {
        actions.activate()
    }

    // The neighbouring tab, chosen and given the focus (the ring shows on it as after Tab).
    function moveBy(step) {
        const bar = control.TabBar.tabBar
        const next = bar ? bar.itemAt(control.TabBar.index + step) as SchemeTabButton : null
        if (!next || !next.enabled)
            return
        next.forceActiveFocus(Qt.TabFocusReason)
        next.press()
    }

    // One stop of the Tab chain for the whole bar, at the chosen tab; the arrows move between tabs.
    focusPolicy: checked ? Qt.StrongFocus : Qt.ClickFocus
    Keys.onLeftPressed: control.moveBy(control.mirrored ? 1 : -1)
    Keys.onRightPressed: control.moveBy(control.mirrored ? -1 : 1)
    Keys.onShortcutOverride: (event) => event.accepted = actions.presses(event)
    Keys.onReturnPressed: actions.activate()
    Keys.onEnterPressed: actions.activate()

    ButtonActions {
        id: actions
        button: control
    }

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.checked ? Style.onFillText : Style.primaryText
        opacity: control.enabled ? 1 : 0.5
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.ignored: true
    }

    background: Rectangle {
        implicitHeight: 40
        opacity: control.enabled ? 1 : 0.5
        color: control.checked ? (control.down ? Qt.darker(Style.accentFill, 1.15) : Style.accentFill)
                               : (control.down ? Style.buttonPressedFill : Style.buttonFill)
        border.width: control.checked ? 0 : 1
        border.color: Style.cardStroke
    }

    // Inside the tab: the bar's neighbours sit flush against it.
    FocusRing {
        anchors.margins: Style.focusRingWidth
        shown: control.visualFocus
    }
}
