// The floating panels' tooltip window (PanelToolTip makes it, places and shows it): the text on the
// panels' dark card, wrapping past a width, in either scheme. A screen reader hears it as a
// tooltip with its text.
import QtQuick
import Murmelvane

Window {
    id: root

    property string text
    // What a screen reader hears the window as (WindowAccessibility).
    readonly property int accessibleRole: Accessible.ToolTip

    title: text
    color: "transparent"
    width: card.width
    height: card.height

    Rectangle {
        id: card

        objectName: "card"
        width: label.width + 16
        height: label.height + 10
        radius: Style.controlRadius
        color: Style.panelFill
        border.width: 1
        border.color: Style.whiteFill12

        Text {
            id: label

            objectName: "text"
            x: 8
            y: 5
            width: Math.min(implicitWidth, 320)
            text: root.text
            font: Style.subheadlineFont
            color: Style.panelText
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
    }
}
