// A slider in the scheme's colours. Qt's basic slider fills the part up to the handle with the
// palette's dark colour and its groove with the palette's midlight, which do not follow our scheme:
// the fill was near-black on the light page. Here the fill is the accent in both schemes, on a
// groove in a grey that stands off the card, with the switch's light knob as the handle; the sizes
// are the basic slider's.
import QtQuick
import QtQuick.Controls
import Murmelvane

Slider {
    id: control

    // A screen reader's Increase and Decrease move the slider a step as the arrow keys do, and tell
    // it as a person's move.
    Accessible.onIncreaseAction: {
        control.increase()
        control.moved()
    }
    Accessible.onDecreaseAction: {
        control.decrease()
        control.moved()
    }

    handle: SchemeKnob {
        objectName: "sliderHandle"
        x: control.leftPadding + (control.horizontal ? control.visualPosition * (control.availableWidth - width)
                                                     : (control.availableWidth - width) / 2)
        y: control.topPadding + (control.horizontal ? (control.availableHeight - height) / 2
                                                    : control.visualPosition * (control.availableHeight - height))
        opacity: control.enabled ? 1 : 0.45
        pressed: control.pressed
        focused: control.visualFocus
    }

    background: Rectangle {
        objectName: "sliderGroove"
        x: control.leftPadding + (control.horizontal ? 0 : (control.availableWidth - width) / 2)
        y: control.topPadding + (control.horizontal ? (control.availableHeight - height) / 2 : 0)
        implicitWidth: control.horizontal ? 200 : 6
        implicitHeight: control.horizontal ? 6 : 200
        width: control.horizontal ? control.availableWidth : implicitWidth
        height: control.horizontal ? implicitHeight : control.availableHeight
        radius: Style.trackRadius
        opacity: control.enabled ? 1 : 0.45
        color: Style.controlTrack
        scale: control.horizontal && control.mirrored ? -1 : 1

        Rectangle {
            objectName: "sliderFill"
            y: control.horizontal ? 0 : control.visualPosition * parent.height
            width: control.horizontal ? control.position * parent.width : 6
            height: control.horizontal ? 6 : control.position * parent.height
            radius: Style.trackRadius
            color: Style.accent
        }
    }
}
