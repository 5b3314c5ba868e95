// A modal sheet or alert in the scheme's colours, also after the scheme changes while it is open.
// Controls inside a popup do not follow a palette change: take SchemeButton, SchemeTextField and
// SchemeComboBox inside it, and give texts the style's colours (Style.primaryText…). When it
// closes, the keys go back to what had them when it opened (FocusReturn).
import QtQuick
import QtQuick.Controls
import Murmelvane

Dialog {
    id: dialog

    anchors.centerIn: parent
    header: null
    modal: true
    palette.window: Style.windowFill
    palette.windowText: Style.primaryText

    background: Rectangle {
        radius: Style.cardRadius
        color: Style.windowFill
        border.width: 1
        border.color: Style.cardStroke
    }

    FocusReturn {
        popup: dialog
    }
}
