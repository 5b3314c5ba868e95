// A setting's label and its control side by side, on the label's first baseline: the label keeps
// exactly `labelWidth` (a longer one wraps), the control at most `controlWidth`.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

RowLayout {
    id: root

    property string label
    property real labelWidth: 140
    property real controlWidth: 260
    // The control.
    default property alias content: slot.contentItem

    spacing: 12

    Text {
        objectName: "label"
        Layout.preferredWidth: root.labelWidth
        Layout.minimumWidth: root.labelWidth
        Layout.maximumWidth: root.labelWidth
        Layout.alignment: Qt.AlignLeft | Qt.AlignBaseline
        text: root.label
        font: Style.bodyFont
        color: Style.secondaryText
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Control {
        id: slot
        objectName: "control"
        Layout.maximumWidth: root.controlWidth
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignLeft | Qt.AlignBaseline
    }

    Item {
        Layout.fillWidth: true
    }
}
