// A settings row with a symbol, a title, an optional badge, a line of detail and a switch.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

SettingsInsetRow {
    id: toggleRow
    property string title
    property string subtitle
    property string symbol
    property string badge
    property bool checked
    signal toggled(bool on)
    contentItem: RowLayout {
        spacing: 10
        SettingsSymbolTile {
            symbol: toggleRow.symbol
            tint: toggleRow.checked ? Style.accent : Style.secondaryText
            fill: toggleRow.checked ? Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.1)
                                    : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.05)
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                spacing: 6
                Text {
                    text: toggleRow.title
                    font: Style.footnoteSemibold
                    color: Style.primaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Label {
                    visible: toggleRow.badge.length > 0
                    text: toggleRow.badge
                    font: Style.font(10, Font.DemiBold)
                    color: Style.purpleText
                    leftPadding: 5
                    rightPadding: 5
                    topPadding: 2
                    bottomPadding: 2
                    background: Rectangle {
                        radius: height / 2
                        color: Qt.rgba(Style.purple.r, Style.purple.g, Style.purple.b, 0.12)
                    }
                    Accessible.name: text
                }
            }
            Text {
                Layout.fillWidth: true
                text: toggleRow.subtitle
                font: Style.captionFont
                color: Style.secondaryText
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        SchemeSwitch {
            isOn: toggleRow.checked
            onToggled: toggleRow.toggled(checked)
            Accessible.name: toggleRow.title
        }
    }
}
