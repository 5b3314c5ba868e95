// One line of a welcome page: a symbol on an accent tile, a title and a line of text.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

RowLayout {
    id: root

    property string icon
    property string title
    property string text

    Layout.fillWidth: true
    spacing: 11

    Rectangle {
        Layout.alignment: Qt.AlignTop
        implicitWidth: 26
        implicitHeight: 26
        radius: Style.tileRadius
        color: Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.1)

        SymbolIcon {
            anchors.centerIn: parent
            symbol: root.icon
            size: 12
            color: Style.accentText
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        Label {
            Layout.fillWidth: true
            text: root.title
            font: Style.subheadlineSemibold
            color: Style.primaryText
            wrapMode: Text.WordWrap
            Accessible.name: text
        }

        Label {
            Layout.fillWidth: true
            text: root.text
            font: Style.footnoteFont
            color: Style.secondaryText
            wrapMode: Text.WordWrap
            Accessible.name: text
        }
    }
}
