// A choice list in the scheme's colours (see SchemeDialog): the closed box with an outline that
// shows where it is (the stock box has none, white on a white card), its arrows, and the open list
// with the entry under the pointer. The list's entries are drawn here: the style's own take their
// fills from the popup, which keeps the colours of the moment it was made. For choices that are not
// typed: the box shows the chosen entry's text.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Murmelvane

ComboBox {
    id: control

    // A screen reader's Press opens the list, as Space does.
    Accessible.onPressAction: control.popup.open()

    palette.button: Style.buttonFill
    palette.mid: Style.buttonPressedFill
    palette.buttonText: enabled ? Style.primaryText : Style.secondaryText
    palette.text: Style.primaryText
    palette.base: Style.cardFill
    palette.dark: Style.secondaryText
    palette.highlight: Style.accent
    palette.highlightedText: Style.primaryText
    palette.window: Style.menuFill

    // The chosen entry's text, drawn as the style draws it but not as a second, nameless text
    // field inside the box: a screen reader hears the box's own name and value.
    contentItem: Text {
        leftPadding: control.mirrored ? 1 : 12
        rightPadding: control.mirrored ? 12 : 1
        text: control.displayText
        font: control.font
        color: control.palette.buttonText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.ignored: true
    }

    // The stock box's size and fills; the focus from the keyboard widens the outline in the focus
    // ring's colour, as the stock box marks it.
    background: Rectangle {
        implicitWidth: 140
        implicitHeight: 40
        radius: Style.controlRadius
        color: control.down ? control.palette.mid : control.palette.button
        border.width: control.visualFocus ? Style.focusRingWidth : 1
        border.color: control.visualFocus ? Style.focusRing : Style.controlEdge
        visible: !control.flat || control.down
    }

    delegate: ItemDelegate {
        required property int index

        width: ListView.view.width
        text: control.textAt(index)
        font.weight: control.currentIndex === index ? Font.DemiBold : Font.Normal
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled
        palette.text: Style.primaryText
        palette.highlightedText: Style.primaryText
        palette.light: Style.menuHighlight
        palette.midlight: Style.menuPressed
        palette.highlight: Style.accent
    }
}
