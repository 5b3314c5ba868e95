// A faint line between the groups of a settings card.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Murmelvane

Item {
    Layout.fillWidth: true
    implicitHeight: 5
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 1
        color: Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.07)
    }
}
