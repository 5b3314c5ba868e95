// A section's title with its symbol, in the subheadline style with medium weight (the headline
// style when `headline`).
import QtQuick
import QtQuick.Layouts
import Murmelvane

RowLayout {
    id: root

    property string text
    property string systemImage
    property bool headline: false
    readonly property font titleFont: headline ? Style.headlineFont : Style.font(11, Font.Medium)

    spacing: 6

    SymbolIcon {
        symbol: root.systemImage
        size: Style.symbolSize(root.titleFont.pixelSize)
        color: Style.primaryText
    }

    Text {
        objectName: "title"
        text: root.text
        font: root.titleFont
        color: Style.primaryText
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
