// A push button of the setup sheet: the application's push button, the default one filled, an
// optional symbol before its text.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

SchemeButton {
    id: root

    property bool isDefault: false
    property string systemImage
    readonly property color foreground: filled ? Style.onFillText : enabled ? Style.primaryText : Style.secondaryText

    font: Style.calloutFont
    leftPadding: 10
    rightPadding: 10
    topPadding: 6
    bottomPadding: 6
    highlighted: isDefault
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
}
