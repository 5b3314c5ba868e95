// A menu entry in the scheme's colours (see SchemeMenu): its text, check mark and arrow, and the
// fills of the entry under the pointer and of the pressed one.
import QtQuick
import QtQuick.Controls
import Murmelvane

MenuItem {
    id: control

    palette.windowText: Style.primaryText
    palette.light: Style.menuHighlight
    palette.midlight: Style.menuPressed

    // The menu takes the keys (the arrows, Return); a screen reader's Press triggers the entry.
    ButtonActions {
        button: control
    }
}
