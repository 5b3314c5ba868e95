// A push button of the setup sheet: on the button fill, the default one in the accent colour, an
// optional symbol before its text.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Button {
    id: root

    property bool isDefault: false
    property string systemImage
    readonly property color foreground: isDefault ? "white" : Style.primaryText

    font: Style.calloutFont
    leftPadding: 10
    rightPadding: 10
    topPadding: 6
    bottomPadding: 6
    Accessible.name: text

    contentItem: RowLayout {
        spacing: 5

        SymbolIcon {
            visible: root.systemImage.length > 0
            symbol: root.systemImage
            size: Style.symbolSize(root.font.pixelSize)
            color: root.foreground
        }

        Text {
            text: root.text
            font: root.font
            color: root.foreground
            Accessible.ignored: true
        }
    }

    background: Rectangle {
        implicitHeight: 28
        radius: 6
        color: root.isDefault ? (root.down ? Qt.darker(Style.accent, 1.15) : Style.accent)
                              : (root.down ? Style.buttonPressedFill : Style.buttonFill)
        border.width: root.visualFocus ? 2 : root.isDefault ? 0 : 1
        border.color: root.visualFocus ? (root.isDefault ? Style.primaryText : Style.accent) : Style.cardStroke
    }
}
