// The recorder bar's window: frameless and transparent around the floating panels' card, its size
// the content's. Until the recorder's own view is built, the content is the recording's state. (A
// drag anywhere moves the bar and a double click puts it back: the window handles both.)
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Murmelvane

Window {
    id: root

    property alias content: card

    title: "Recording"
    color: "transparent"
    // The manager gives the window the content's size.
    width: 240
    height: 32

    FloatingPanelBackground {
        id: card

        objectName: "card"
        anchors.fill: parent
        leftPadding: 16
        rightPadding: 16
        topPadding: 8
        bottomPadding: 8
        Accessible.role: Accessible.Pane
        Accessible.name: "Recorder"

        Row {
            spacing: 8

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 10
                height: 10
                radius: 5
                color: Style.red
            }

            Text {
                objectName: "status"
                anchors.verticalCenter: parent.verticalCenter
                text: "Recording"
                font: Style.bodyFont
                color: "white"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
