// The knob of the scheme's switch and slider: light in both schemes, so it stands off a dark card
// as well as a light one.
import QtQuick
import Murmelvane

Rectangle {
    property bool pressed: false
    property bool focused: false

    implicitWidth: 28
    implicitHeight: 28
    radius: width / 2
    color: pressed ? (Style.dark ? "#C8C8CC" : "#E4E4E8") : (Style.dark ? "#E8E8EA" : "#FFFFFF")
    border.width: focused ? 2 : 1
    border.color: focused ? Style.accent : Style.alpha(Style.shade, Style.dark ? 0.35 : 0.18)
}
