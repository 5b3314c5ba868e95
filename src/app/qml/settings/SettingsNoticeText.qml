// A notice's title and its detail, which wraps rather than being cut.
import QtQuick
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    property string title
    property string detail

    spacing: 2

    Text {
        objectName: "title"
        Layout.fillWidth: true
        text: root.title
        font: Style.footnoteSemibold
        color: Style.primaryText
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        objectName: "detail"
        Layout.fillWidth: true
        text: root.detail
        font: Style.captionFont
        color: Style.secondaryText
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
