// A coloured dot and a short state text in the same colour: the agents' readiness pill and the
// keys' badges. `tone` is the model's: "green", "orange" or "secondary".
import QtQuick
import QtQuick.Layouts
import Murmelvane

RowLayout {
    id: root

    property string text
    property string tone: "secondary"
    readonly property color toneColor: tone === "green" ? Style.green : tone === "orange" ? Style.orange
                                                                                       : Style.secondaryText

    spacing: 4

    Rectangle {
        objectName: "dot"
        implicitWidth: 8
        implicitHeight: 8
        radius: height / 2
        color: root.toneColor
    }

    Text {
        objectName: "label"
        text: root.text
        font: Style.footnoteFont
        color: Style.readable(root.toneColor)
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
