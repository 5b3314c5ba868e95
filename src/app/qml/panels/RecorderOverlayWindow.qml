// The recorder bar's window: frameless and transparent around the floating panels' card, its size
// the content's. The content is the recorder's view over the model the window is made with; a
// window made without one (its own tests) shows only that it records. (A drag anywhere moves the
// bar and a double click puts it back: the window handles both.)
import QtQuick
import Murmelvane

Window {
    id: root

    // The card and, below it, room for a menu that is open.
    property alias content: frame
    property OverlayRecorderModel model: null

    title: "Recording"
    color: "transparent"
    // The manager gives the window the content's size.
    width: 240
    height: 32

    Item {
        id: frame

        anchors.fill: parent
        implicitWidth: card.implicitWidth
        implicitHeight: card.implicitHeight + ((loader.item as OverlayRecorderView)?.popupExtent ?? 0)
    }

    FloatingPanelBackground {
        id: card

        objectName: "card"
        x: 0
        y: 0
        width: frame.width
        height: implicitHeight
        padding: root.model ? 0 : 8
        leftPadding: root.model ? 0 : 16
        rightPadding: root.model ? 0 : 16
        Accessible.role: Accessible.Pane
        Accessible.name: "Recorder"

        Item {
            implicitWidth: root.model ? loader.implicitWidth : placeholder.implicitWidth
            implicitHeight: root.model ? loader.implicitHeight : placeholder.implicitHeight

            Loader {
                id: loader
            }

            Row {
                id: placeholder

                visible: !root.model
                spacing: 8

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10
                    height: 10
                    radius: Style.tagRadius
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

    Component.onCompleted: {
        if (root.model)
            loader.setSource("OverlayRecorderView.qml", { model: root.model })
    }
}
