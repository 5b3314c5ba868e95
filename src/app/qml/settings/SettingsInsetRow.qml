// A row of the settings cards: the inset fill under a hairline frame.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Pane {
    Layout.fillWidth: true
    padding: 10
    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: Style.rowRadius
            color: Style.insetFill
        }
        Rectangle {
            anchors.fill: parent
            radius: Style.chipRadius
            color: "transparent"
            border.width: 1
            border.color: Style.cardStroke
        }
    }
}
