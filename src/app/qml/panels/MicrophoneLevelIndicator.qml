// Three bars 4, 6 and 8 high, bottom-aligned in 9 × 8; the first `lit` of them bright.
pragma ComponentBehavior: Bound

import QtQuick
import Murmelvane

Item {
    id: root

    property int lit: 0

    implicitWidth: 9
    implicitHeight: 8
    Accessible.ignored: true

    Row {
        anchors.bottom: parent.bottom
        spacing: 1.5

        Repeater {
            model: 3

            Rectangle {
                required property int index

                objectName: "level" + index
                anchors.bottom: parent.bottom
                width: 2
                height: 4 + 2 * index
                radius: width / 2
                color: Style.alpha(Style.panelInk, index < root.lit ? 0.95 : 0.28)
            }
        }
    }
}
