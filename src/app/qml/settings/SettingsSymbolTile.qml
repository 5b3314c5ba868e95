// A symbol on a faint square of its tint: the settings rows' leading mark.
pragma ComponentBehavior: Bound

import QtQuick
import Murmelvane

Item {
    id: tile
    property string symbol
    property color tint: Style.accent
    property color fill: Qt.rgba(tint.r, tint.g, tint.b, 0.1)
    property real radius: Style.tileRadius
    property real symbolSize: 15
    implicitWidth: 28
    implicitHeight: 28
    Rectangle {
        anchors.fill: parent
        radius: tile.radius
        color: tile.fill
    }
    SymbolIcon {
        anchors.centerIn: parent
        symbol: tile.symbol
        size: Style.symbolSize(tile.symbolSize)
        color: tile.tint
    }
}
