// A tab (a segment of a mode bar) in the scheme's colours: the chosen one filled with the deep
// accent and lettered in white, the others on the button fill with a hairline, in the scheme's text
// colour. Qt's basic tab takes the palette's dark colour for the tabs not chosen, which does not
// follow our scheme and drew them near-black on a light page. The basic tab's size stays.
import QtQuick
import QtQuick.Controls
import Murmelvane

TabButton {
    id: control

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
}
