// A caption-sized note under a section's controls, wrapping within the section.
import QtQuick
import QtQuick.Layouts
import Murmelvane

Text {
    property string tone: "secondary"

    Layout.fillWidth: true
    font: Style.captionFont
    color: tone === "green" ? Style.greenText : tone === "orange" ? Style.orangeText : Style.secondaryText
    wrapMode: Text.WordWrap
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
