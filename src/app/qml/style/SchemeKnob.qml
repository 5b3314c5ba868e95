// The knob of the scheme's switch and slider: light in both schemes, so it stands off a dark card
// as well as a light one. While its control has the focus from the keyboard it is outlined in the
// focus ring's colour and width.
import QtQuick
import Murmelvane

Rectangle {
    property bool pressed: false
    property bool focused: false

    implicitWidth: 28
    implicitHeight: 28
    radius: width / 2
    color: pressed ? (Style.dark ? "#C8C8CC" : "#E4E4E8") : (Style.dark ? "#E8E8EA" : "#FFFFFF")
    border.width: focused ? Style.focusRingWidth : 1
    border.color: focused ? Style.focusRing : Style.alpha(Style.shade, Style.dark ? 0.35 : 0.18)
}
