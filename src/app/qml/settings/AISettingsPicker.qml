// A settings picker over a list of entries (roles "text" and "value"): it shows the entry whose
// value is `value` and reports a pick of another one; what the pick changes is the model's
// business, and the picker follows `value` again afterwards (a refused pick leaves it unchanged).
// A screen reader names it by its row's label (the rows of a section hold pickers whose entries
// read alike: "Use Codex default" three times), and reads the chosen entry's text with it. It is
// the scheme's picker (SchemeComboBox): the stock one drew its arrows in the palette's shade colour,
// near-invisible on the dark scheme's button.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Murmelvane

SchemeComboBox {
    id: root

    property string value
    // The label of the row it stands in, which a screen reader names it by.
    required property string label

    signal picked(string value)

    // Also after an entry's text changed in place: the shown text is taken when the index is set.
    function follow() {
        const index = indexOfValue(value);
        if (index === currentIndex)
            currentIndex = -1;
        currentIndex = index;
    }

    textRole: "text"
    valueRole: "value"
    font: Style.bodyFont
    implicitContentWidthPolicy: ComboBox.WidestTextWhenCompleted
    Accessible.name: label
    Accessible.description: displayText

    // The chosen entry's text, which a screen reader reads after the picker's name.
    contentItem: Text {
        leftPadding: 8
        rightPadding: 4
        text: root.displayText
        font: root.font
        color: root.enabled ? Style.primaryText : Style.secondaryText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.ignored: true
    }

    onValueChanged: follow()
    onCountChanged: follow()
    Component.onCompleted: follow()
    onActivated: index => {
        const chosen = valueAt(index);
        if (chosen !== value)
            picked(chosen);
        follow();
    }

    Connections {
        target: root.model
        ignoreUnknownSignals: true

        function onDataChanged() {
            root.follow();
        }

        function onRowsMoved() {
            root.follow();
        }
    }
}
