// A row's title with its detail under it; the detail can be made selectable.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: block
    property string title
    property string detail
    property bool detailSelectable: false
    spacing: 2
    Text {
        Layout.fillWidth: true
        text: block.title
        font: Style.footnoteSemibold
        color: Style.primaryText
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    TextEdit {
        Layout.fillWidth: true
        text: block.detail
        visible: text.length > 0
        readOnly: true
        selectByMouse: block.detailSelectable
        font: Style.captionFont
        color: Style.secondaryText
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
