// A menu item's content that can carry a check mark: the mark when selected, then the title.
import QtQuick
import QtQuick.Layouts
import Murmelvane

RowLayout {
    id: root

    property bool isSelected: false
    property string title

    SymbolIcon {
        objectName: "check"
        visible: root.isSelected
        symbol: "checkmark"
        size: Style.symbolSize(13)
        color: Style.primaryText
    }

    Text {
        objectName: "title"
        text: root.title
        font: Style.bodyFont
        color: Style.primaryText
        Accessible.role: Accessible.StaticText
        Accessible.name: root.isSelected ? qsTr("%1, selected").arg(text) : text
    }
}
