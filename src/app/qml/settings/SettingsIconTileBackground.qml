// The background of a settings icon tile or summary card: the card's fill with rounded corners,
// and over it the inset fill with smaller ones; it fills what it is given.
import QtQuick
import Murmelvane

Item {
    Rectangle {
        anchors.fill: parent
        radius: Style.cardRadius
        color: Style.cardFill
    }

    Rectangle {
        objectName: "inset"
        anchors.fill: parent
        radius: Style.rowRadius
        color: Style.insetFill
    }
}
