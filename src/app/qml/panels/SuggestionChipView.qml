// A suggestion as a chip that adds itself when clicked: "plus" and the text (cut at 176 pixels),
// faint, on an outlined chip. The whole chip is the button; it keeps its natural width.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

FocusButton {
    id: root
    focusRadius: Style.chipRadius

    required property string tag

    signal add()

    leftPadding: 8
    rightPadding: 8
    topPadding: 3
    bottomPadding: 3
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Accessible.name: qsTr("Add %1").arg(tag)
    onClicked: root.add()

    background: Rectangle {
        radius: Style.chipRadius
        color: Style.overlayChipFill
        border.width: 1
        border.color: Style.alpha(Style.panelInk, 0.4)
    }

    contentItem: RowLayout {
        spacing: 4

        SymbolIcon {
            symbol: "plus"
            size: Style.symbolSize(7)
            color: Style.panelTertiaryText
        }

        Text {
            objectName: "text"
            Layout.maximumWidth: 176
            text: root.tag
            font: Style.font(11)
            color: Style.panelTertiaryText
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.ignored: true
        }
    }
}
