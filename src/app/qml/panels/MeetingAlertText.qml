// The meeting alert's text part: an orange symbol beside an optional small orange line and the
// main white line, each one line, cut at the end.
import QtQuick
import QtQuick.Layouts
import Murmelvane

RowLayout {
    id: root

    property string symbol
    property string headline
    property string mainLine

    spacing: 8

    SymbolIcon {
        symbol: root.symbol
        color: Style.textIn(true, "orange")
        size: 12
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1

        Text {
            objectName: "headline"
            visible: root.headline !== ""
            Layout.fillWidth: true
            text: root.headline
            font: Style.font(9, Font.DemiBold)
            color: Qt.rgba(Style.orange.r, Style.orange.g, Style.orange.b, 0.9)
            maximumLineCount: 1
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            objectName: "mainLine"
            Layout.fillWidth: true
            text: root.mainLine
            font: Style.font(12, Font.DemiBold)
            color: "white"
            maximumLineCount: 1
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
