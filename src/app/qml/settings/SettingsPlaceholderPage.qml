// The page of a tab whose settings this build does not have yet: its header and one line saying so.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: page

    required property string title
    required property string symbol

    spacing: 16

    SettingsPageHeader {
        Layout.fillWidth: true
        title: page.title
        systemImage: page.symbol
    }

    Text {
        objectName: "placeholder"
        Layout.fillWidth: true
        text: "These settings are not available in this version yet."
        font: Style.bodyFont
        color: Style.secondaryText
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
