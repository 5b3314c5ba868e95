// A Cloud Sync panel's title line and its explanation, which wraps and is never cut.
import QtQuick
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    property string title
    property string explanation

    spacing: 2

    Text {
        Layout.fillWidth: true
        text: root.title
        font: Style.footnoteSemibold
        color: Style.primaryText
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        Layout.fillWidth: true
        text: root.explanation
        font: Style.captionFont
        color: Style.secondaryText
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
