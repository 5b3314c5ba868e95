// The accessibility role a view gives a control, kept: when accessibility turns on, Qt Quick's
// controls take their kind's default role again (a push button's, a pane's) over the one the view
// gave, and a button its own checkable and checked states over the ones the view gave; a screen
// reader would hear a menu button or a link as a push button, the chosen one of a row of tiles as a
// plain button. Put one inside the button, with the role it is to have (and, with `keepsCheck`, its
// checkable and checked states). Other controls and Labels are heard in their kind's role whatever
// role they keep: a heading or a status line is a Text, and a control's role goes on a plain item
// inside it.
import QtQuick

Item {
    id: keeper

    // The control or label whose role is kept: the item this one is put in.
    property Item control: keeper.parent
    required property int role
    property bool keepsCheck: false
    property bool checkable: false
    property bool checked: false

    function keep() {
        const control = keeper.control
        if (!control)
            return
        if (control.Accessible.role !== keeper.role)
            control.Accessible.role = keeper.role
        if (keeper.keepsCheck && control.Accessible.checkable !== keeper.checkable)
            control.Accessible.checkable = keeper.checkable
        if (keeper.keepsCheck && control.Accessible.checked !== keeper.checked)
            control.Accessible.checked = keeper.checked
    }

    visible: false
    onRoleChanged: keeper.keep()
    onCheckableChanged: keeper.keep()
    onCheckedChanged: keeper.keep()
    Component.onCompleted: keeper.keep()

    Connections {
        target: keeper.control ? keeper.control.Accessible : null

        function onRoleChanged() {
            keeper.keep()
        }

        function onCheckableChanged() {
            keeper.keep()
        }

        function onCheckedChanged() {
            keeper.keep()
        }
    }
}
