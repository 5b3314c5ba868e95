// The frame of every welcome page: the header (symbol, title, text), a divider, then the page's
// content, on the card's fill with its outline drawn inside the edge.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: root

    property string icon
    property string title
    property string text
    property int contentSpacing: 12
    default property alias content: body.data

    radius: Style.cardRadius
    color: Style.cardFill
    border.width: 1
    border.color: Style.cardStroke

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 14

            SymbolIcon {
                symbol: root.icon
                size: 26
                color: Style.accentText
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 7

                Text {
                    objectName: "pageTitle"
                    Layout.fillWidth: true
                    text: root.title
                    font: Style.title3Semibold
                    color: Style.primaryText
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                Label {
                    objectName: "pageText"
                    Layout.fillWidth: true
                    text: root.text
                    font: Style.calloutFont
                    color: Style.secondaryText
                    wrapMode: Text.WordWrap
                    Accessible.name: text
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            implicitHeight: 1
            color: Style.cardStroke
        }

        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: root.contentSpacing
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
