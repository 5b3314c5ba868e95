// An item attached to a recording, as a chip with its remove button: the text (cut at 176 pixels)
// and an "xmark" that removes it. It keeps its natural width.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Control {
    id: root

    required property string tag

    signal remove()

    leftPadding: 8
    rightPadding: 8
    topPadding: 3
    bottomPadding: 3

    background: Rectangle {
        radius: Style.chipRadius
        color: Style.overlayControlFill
    }

    contentItem: RowLayout {
        spacing: 4

        Text {
            objectName: "text"
            Layout.maximumWidth: 176
            text: root.tag
            font: Style.font(11)
            color: "white"
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        FocusButton {
            objectName: "remove"
            implicitWidth: implicitContentWidth
            implicitHeight: implicitContentHeight
            Accessible.name: qsTr("Remove %1").arg(root.tag)
            onClicked: root.remove()

            contentItem: SymbolIcon {
                symbol: "xmark"
                size: Style.symbolSize(7)
                color: Style.panelSecondaryText
            }
        }
    }
}
