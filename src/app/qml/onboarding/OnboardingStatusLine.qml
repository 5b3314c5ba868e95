// A coloured symbol followed by a short text.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

RowLayout {
    id: root

    property string icon
    property color tint: Style.green
    property string text

    spacing: 8

    SymbolIcon {
        symbol: root.icon
        size: Style.symbolSize(Style.footnoteFont.pixelSize)
        color: root.tint
    }

    Label {
        objectName: "statusText"
        text: root.text
        font: Style.footnoteFont
        color: Style.primaryText
        Accessible.name: text
    }
}
