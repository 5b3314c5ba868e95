// The question under the recorder bar after its discard button: keep recording, or stop and move
// the recording to the Trash unprocessed.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    signal keep()
    signal discard()

    spacing: 0

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Style.whiteFill15
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        Layout.topMargin: 7
        Layout.bottomMargin: 7
        spacing: 8

        SymbolIcon {
            symbol: "trash.fill"
            size: Style.symbolSize(10)
            color: Style.textIn(true, "red")
        }

        Text {
            id: question

            objectName: "discardQuestion"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: qsTr("Discard this recording? It goes to the Trash unprocessed.")
            font: Style.font(11, Font.Medium)
            color: Style.panelText
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            HoverHandler {
                id: questionHover
            }

            PanelToolTip {
                id: questionTip

                owner: question
                text: qsTr("Recording stops now. Nothing is transcribed, recapped or uploaded, and the session folder goes to the Trash, where you can still put it back.")
                hovered: questionHover.hovered
            }
        }

        OverlayPillButton {
            objectName: "keepRecording"
            title: qsTr("Keep Recording")
            role: "quiet"
            fontWeight: Font.DemiBold
            help: qsTr("Keep recording")
            onClicked: root.keep()
        }

        OverlayPillButton {
            objectName: "confirmDiscard"
            title: qsTr("Discard")
            systemImage: "trash.fill"
            role: "destructive"
            fontWeight: Font.DemiBold
            help: qsTr("Stop and move this recording to the Trash")
            onClicked: root.discard()
        }
    }
}
