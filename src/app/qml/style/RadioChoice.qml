// One choice of a radio group, used from the keyboard as a stock radio group is: the group is one
// stop of the Tab chain, at its chosen choice (at its first while none is chosen); the arrows move
// to the next or the previous choice, round at either end, and choose it; Space and Return choose
// the focused one. A screen reader hears each as a radio button, checked while it is the chosen
// one (give the item round the group the Grouping role and the group's name). `group` is that item:
// it holds the group's choices at any depth. A choice that cannot be chosen now is disabled, and
// the arrows pass it by. The look is the caller's, as for FocusButton; what choosing does is the
// caller's `onClicked`, and `chosen` follows the model.
import QtQuick
import Murmelvane

FocusButton {
    id: control

    required property Item group
    // Whether it is the group's chosen one, as the model says.
    property bool chosen: false
    // What the group's other choices look for.
    readonly property bool radioChoice: true

    // The group's choices that can be chosen now, in the order they are laid out.
    function choices() {
        const found = []
        const visit = (item) => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (!child.visible)
                    continue
                if (child.radioChoice === true) {
                    if (child.enabled)
                        found.push(child)
                } else {
                    visit(child)
                }
            }
        }
        if (control.group)
            visit(control.group)
        return found
    }

    function step(offset) {
        const all = control.choices()
        const at = all.indexOf(control)
        if (all.length < 2 || at < 0)
            return
        const next = all[(at + offset + all.length) % all.length]
        next.forceActiveFocus(Qt.TabFocusReason)
        next.clicked()
    }

    // The one Tab stops at: the chosen one, or the first while none is.
    readonly property bool tabStop: {
        const all = control.choices()
        return (all.find(choice => choice.chosen) ?? all[0]) === control
    }

    focusPolicy: control.tabStop ? Qt.StrongFocus : Qt.ClickFocus
    accessibleRole: Accessible.RadioButton
    accessibleCheckable: true
    accessibleChecked: control.chosen
    // The arrows give it the keys when it is not the Tab stop.
    Accessible.focusable: true
    Keys.onLeftPressed: control.step(-1)
    Keys.onUpPressed: control.step(-1)
    Keys.onRightPressed: control.step(1)
    Keys.onDownPressed: control.step(1)
}
