// A 28-point tile with a symbol in the tile's colour on that colour at 10 %, as the Cloud Sync
// page's panels show it.
import QtQuick
import Murmelvane

Rectangle {
    id: root

    property string symbol
    property color tint: Style.secondaryText
    property real fillOpacity: 0.10

    implicitWidth: 28
    implicitHeight: 28
    radius: Style.tileRadius
    color: Qt.rgba(tint.r, tint.g, tint.b, fillOpacity)

    SymbolIcon {
        anchors.centerIn: parent
        symbol: root.symbol
        size: Style.symbolSize(15)
        color: root.tint
    }
}
