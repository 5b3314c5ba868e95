// One permission on the Permissions page: its symbol on a tile in the status colour, its name and
// what it is for, the status pill, and, while it is missing, the button that can fix it.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: root

    required property string key
    required property string icon
    required property string title
    required property string description
    // "granted", "attention" or "problem": the status colour.
    required property string tone
    required property string pillLabel
    required property string actionLabel
    required property bool showsAction

    signal action

    readonly property color statusColor: tone === "granted" ? Style.green : tone === "problem" ? Style.red : Style.orange

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 14
    radius: Style.largeTileRadius
    color: Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.035)
    border.width: 1
    border.color: Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.06)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 7
        anchors.bottomMargin: 7
        spacing: 10

        Rectangle {
            implicitWidth: 24
            implicitHeight: 24
            radius: Style.controlRadius
            color: Qt.rgba(root.statusColor.r, root.statusColor.g, root.statusColor.b, 0.1)

            SymbolIcon {
                anchors.centerIn: parent
                symbol: root.icon
                size: 13
                color: root.statusColor
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1

            Label {
                Layout.fillWidth: true
                text: root.title
                font: Style.subheadlineFont
                color: Style.primaryText
                Accessible.name: text
            }

            Label {
                Layout.fillWidth: true
                text: root.description
                font: Style.caption2Font
                color: Style.secondaryText
                Accessible.name: text
            }
        }

        Rectangle {
            objectName: root.key + "Pill"
            implicitWidth: 78
            implicitHeight: pill.implicitHeight + 6
            radius: height / 2
            color: Qt.rgba(root.statusColor.r, root.statusColor.g, root.statusColor.b, 0.09)
            Accessible.role: Accessible.StaticText
            Accessible.name: root.title + ": " + root.pillLabel

            RowLayout {
                id: pill
                anchors.centerIn: parent
                spacing: 6

                Rectangle {
                    implicitWidth: 6
                    implicitHeight: 6
                    radius: Style.trackRadius
                    color: root.statusColor
                }

                Text {
                    objectName: "pillLabel"
                    text: root.pillLabel
                    font: Style.caption2Font
                    color: Style.readable(root.statusColor)
                    Accessible.ignored: true
                }
            }
        }

        SchemeButton {
            objectName: root.key + "Action"
            visible: root.showsAction
            text: root.actionLabel
            font: Style.caption2Font
            topPadding: 2
            bottomPadding: 2
            leftPadding: 8
            rightPadding: 8
            Accessible.name: root.actionLabel + " " + root.title
            onClicked: root.action()
        }
    }
}
