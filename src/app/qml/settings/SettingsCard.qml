// The card that holds a group of controls on a settings page: the content padded (16 on every
// page), on the card's fill with rounded corners and its outline drawn inside the edge.
import QtQuick
import QtQuick.Controls
import Murmelvane

Pane {
    padding: 16

    background: Rectangle {
        radius: Style.cardRadius
        color: Style.cardFill
        border.width: 1
        border.color: Style.cardStroke
    }
}
