// A settings row that warns: a triangle, a title and a message on a faint orange.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Pane {
    id: warning
    property string title
    property string message
    Layout.fillWidth: true
    padding: 10
    background: Item {
        SettingsWarningCardBackground {
            anchors.fill: parent
        }
        Rectangle {
            anchors.fill: parent
            radius: Style.chipRadius
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(Style.orange.r, Style.orange.g, Style.orange.b, 0.22)
        }
    }
    contentItem: RowLayout {
        spacing: 8
        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 14
            symbol: "exclamationmark.triangle.fill"
            size: Style.symbolSize(13)
            color: Style.orangeText
        }
        SettingsNoticeText {
            Layout.fillWidth: true
            title: warning.title
            detail: warning.message
        }
    }
}
