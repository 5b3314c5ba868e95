// One permission on the welcome flow's permissions page: its state symbol, title and text, then
// "Granted", an "Allow" button (not asked yet) or an "Open Settings" button (refused).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: root

    required property string key
    required property string title
    required property string text
    // "granted", "allow" or "openSettings".
    required property string trailing

    signal allow
    signal openSettings

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 22
    radius: Style.rowRadius
    color: Style.insetFill

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 11
        spacing: 11

        Item {
            implicitWidth: 22
            implicitHeight: 22

            SymbolIcon {
                anchors.centerIn: parent
                symbol: root.trailing === "granted" ? "checkmark.circle.fill" : "circle.dashed"
                size: 15
                color: root.trailing === "granted" ? Style.greenText : Style.secondaryText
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
                Accessible.name: text
            }

            Label {
                Layout.fillWidth: true
                text: root.text
                font: Style.captionFont
                color: Style.secondaryText
                wrapMode: Text.WordWrap
                Accessible.name: text
            }
        }

        Label {
            objectName: root.key + "Granted"
            visible: root.trailing === "granted"
            Layout.leftMargin: 8
            text: "Granted"
            font: Style.caption2Font
            color: Style.greenText
            Accessible.name: root.title + ": Granted"
        }

        SchemeButton {
            objectName: root.key + "Allow"
            visible: root.trailing === "allow"
            Layout.leftMargin: 8
            text: "Allow"
            font: Style.footnoteSemibold
            Accessible.name: "Allow " + root.title
            onClicked: root.allow()
        }

        SchemeButton {
            objectName: root.key + "OpenSettings"
            visible: root.trailing === "openSettings"
            Layout.leftMargin: 8
            text: "Open Settings"
            font: Style.footnoteFont
            Accessible.name: "Open Settings for " + root.title
            onClicked: root.openSettings()
        }
    }
}
