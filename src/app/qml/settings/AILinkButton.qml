// A link-styled button in the footnote style ("Get API Key").
import QtQuick
import QtQuick.Controls
import Murmelvane

FocusButton {
    id: root

    hoverEnabled: true
    font: Style.footnoteFont
    padding: 2
    accessibleRole: Accessible.Link
    Accessible.name: text

    contentItem: Text {
        text: root.text
        font.pixelSize: root.font.pixelSize
        font.family: root.font.family
        font.underline: root.hovered
        color: Style.accentText
        Accessible.ignored: true
    }
}
