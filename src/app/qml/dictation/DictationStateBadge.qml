// The dictation strip's badge: the state's symbol in a faint circle of the state's colour.
import QtQuick
import Murmelvane

Rectangle {
    id: root

    property string symbol
    property color tint: Style.accent

    implicitWidth: 38
    implicitHeight: 38
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.18)
    border.width: 1
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.45)

    SymbolIcon {
        anchors.centerIn: parent
        symbol: root.symbol
        color: root.tint
        size: 15
    }
}
