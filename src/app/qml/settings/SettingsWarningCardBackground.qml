// The background of a settings warning card: the card's fill, and over it a faint orange.
import QtQuick
import Murmelvane

Item {
    Rectangle {
        anchors.fill: parent
        radius: Style.cardRadius
        color: Style.cardFill
    }

    Rectangle {
        objectName: "tint"
        anchors.fill: parent
        radius: Style.chipRadius
        color: Qt.rgba(Style.orange.r, Style.orange.g, Style.orange.b, 0.06)
    }
}
