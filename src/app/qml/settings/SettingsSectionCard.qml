// A settings card under a symbol, a title and a subtitle, framed in its tint; its children are the card's body.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Pane {
    id: card
    property string symbol
    property string title
    property string subtitle
    property color tint: Style.accent
    default property alias cardContent: body.data
    Layout.fillWidth: true
    padding: 16
    background: Rectangle {
        radius: Style.cardRadius
        color: Style.cardFill
        border.width: 1
        border.color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.16)
    }
    // A plain child, not the content item: the body below is reached by id.
    ColumnLayout {
        width: card.availableWidth
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            SettingsSymbolTile {
                symbol: card.symbol
                tint: card.tint
                fill: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.12)
                radius: Style.rowRadius
                symbolSize: 14
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1
                Text {
                    Layout.fillWidth: true
                    text: card.title
                    font: Style.subheadlineSemibold
                    color: Style.primaryText
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    Layout.fillWidth: true
                    text: card.subtitle
                    font: Style.captionFont
                    color: Style.secondaryText
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 12
        }
    }
}
