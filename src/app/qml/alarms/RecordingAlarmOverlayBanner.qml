// The most important recording alarm as a strip inside the recorder bar: its symbol on the severity
// colour, its title (with "  +N" for the other alarms) and its detail on one line, and a button
// that opens the alarm details.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    property string code
    property string title
    property string detail
    property string severity: "warning"
    property int otherCount: 0
    readonly property color severityColor: Style.named[RecordingAlarmViews.severityColorName(severity)]

    signal details

    spacing: 0
    Accessible.role: Accessible.AlertMessage
    Accessible.name: RecordingAlarmViews.spokenAlarm(title, detail)
    Accessible.ignored: !visible || Accessible.name.length === 0

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Qt.rgba(root.severityColor.r, root.severityColor.g, root.severityColor.b, 0.6)
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: row.implicitHeight + 14
        implicitWidth: row.implicitWidth + 28
        color: Qt.rgba(root.severityColor.r, root.severityColor.g, root.severityColor.b, 0.28)

        RowLayout {
            id: row

            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.topMargin: 7
            anchors.bottomMargin: 7
            spacing: 8

            Rectangle {
                implicitWidth: 20
                implicitHeight: 20
                radius: Style.chipRadius
                color: root.severityColor

                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: RecordingAlarmViews.symbolName(root.code)
                    color: "white"
                    size: 11
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1

                Text {
                    objectName: "title"
                    Layout.fillWidth: true
                    text: RecordingAlarmViews.bannerTitle(root.title, root.otherCount)
                    font: Style.font(11, Font.Bold)
                    color: "white"
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }

                Text {
                    objectName: "detail"
                    Layout.fillWidth: true
                    text: RecordingAlarmViews.oneLine(root.detail)
                    font: Style.font(10, Font.Medium)
                    color: Style.panelText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
            }

            FocusButton {
                id: detailsButton

                objectName: "details"
                focusRadius: Style.chipRadius
                implicitWidth: 20
                implicitHeight: 20
                Accessible.name: "Show the alarm details"
                hoverEnabled: true
                onClicked: root.details()

                PanelToolTip {
                    owner: detailsButton
                    text: "Show the alarm details"
                    hovered: detailsButton.hovered
                }

                background: Rectangle {
                    radius: Style.chipRadius
                    color: Style.alpha(Style.panelInk, 0.92)
                }

                contentItem: Item {
                    SymbolIcon {
                        anchors.centerIn: parent
                        symbol: "exclamationmark.bubble.fill"
                        color: "black"
                        size: 9
                    }
                }
            }
        }
    }
}
