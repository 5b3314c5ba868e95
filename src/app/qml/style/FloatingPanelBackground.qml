// The floating panels' card: black with rounded corners, and a faint border over the content. The
// content goes inside; the padding decides how far the card reaches beyond it. Nothing is clipped.
import QtQuick
import QtQuick.Controls
import Murmelvane

Control {
    id: root

    default property alias content: root.contentItem

    background: Rectangle {
        radius: Style.floatingPanelRadius
        color: "black"
    }

    data: [
        Rectangle {
            objectName: "border"
            anchors.fill: parent
            z: 1
            radius: Style.floatingPanelRadius
            color: "transparent"
            border.width: 1
            border.color: Style.whiteFill12
        }
    ]
}
