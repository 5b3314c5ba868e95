// The 1-pixel outline of a settings card or inset panel, laid over it with the same corners.
import QtQuick
import Murmelvane

Rectangle {
    color: "transparent"
    border.width: 1
    border.color: Style.cardStroke
}
