// A switch in the scheme's colours. Qt's basic switch draws its knob in the window colour and its
// track in shades of the button colour, which in the dark scheme is a dark knob on a dark track on
// a dark card. Here the knob is light in both schemes, on a track in the accent colour when on and
// in a grey that stands off the card at 3:1 when off (the light knob does not, on a light card);
// the sizes are the basic switch's. Space, Return and
// Enter switch it, and so do a screen reader's Toggle and Press; the knob wears the focus ring's
// colour while it has the focus from the keyboard.
// What it shows is `isOn`, the model's value: a click (or a key, or Toggle) reports `toggled` with the
// asked-for state in `checked`, then the switch shows `isOn` again, so a change the model refuses
// springs back.
import QtQuick
import QtQuick.Controls
import Murmelvane

Switch {
    id: control

    property bool isOn: false

    // A toggle sets `checked` to the asked-for state. A model that refuses the change says nothing,
    // so the binding is evaluated again once the events the toggle caused are handled (a model
    // announces a change it made by a posted event, which comes before the timer): the switch then
    // shows what the model holds, never what it was only asked.
    function follow() {
        control.checked = Qt.binding(() => control.isOn)
    }

    checked: isOn
    // The click comes after every handler of the toggle has read the asked-for state.
    onClicked: follower.restart()
    Keys.onShortcutOverride: (event) => event.accepted = actions.presses(event)
    Keys.onReturnPressed: actions.activate()
    Keys.onEnterPressed: actions.activate()

    ButtonActions {
        id: actions
        button: control
    }

    Timer {
        id: follower
        interval: 0
        onTriggered: control.follow()
    }

    indicator: Item {
        objectName: "switchIndicator"
        implicitWidth: 56
        implicitHeight: 28
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        opacity: control.enabled ? 1 : 0.45

        Rectangle {
            objectName: "switchTrack"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 16
            radius: height / 2
            color: control.checked ? Style.accent : Style.switchTrack
        }

        SchemeKnob {
            objectName: "switchKnob"
            x: Math.max(0, Math.min(parent.width - width, control.visualPosition * parent.width - width / 2))
            anchors.verticalCenter: parent.verticalCenter
            pressed: control.down
            focused: control.visualFocus

            Behavior on x {
                enabled: !control.down
                SmoothedAnimation {
                    velocity: 200
                }
            }
        }
    }
}
