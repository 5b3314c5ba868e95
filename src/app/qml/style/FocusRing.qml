// The mark of the keyboard's focus: a ring in the scheme's focus colour around the control that
// has the focus from the keyboard (Tab, Shift+Tab, the arrows of a list), never after a click. It
// stands a pixel clear of the control's edge, so that it shows on a control filled with the accent
// as well as on a bare one. Put it inside the control (or inside the part of it that is drawn,
// such as an inset background) and give it the corner radius of what it surrounds.
import QtQuick
import Murmelvane

Rectangle {
    // Whether the ring shows: the holder's `visualFocus` for a control (the focus came from the
    // keyboard), its `activeFocus` for a plain item that only the keyboard focuses.
    property bool shown: false
    // The corner radius of the shape it surrounds.
    property real targetRadius: 0
    readonly property real gap: 1

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -(Style.focusRingWidth + gap)
    radius: targetRadius > 0 ? targetRadius + Style.focusRingWidth + gap : 0
    visible: shown
    color: "transparent"
    border.width: Style.focusRingWidth
    border.color: Style.focusRing
}
