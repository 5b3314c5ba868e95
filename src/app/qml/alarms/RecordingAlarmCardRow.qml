// The most important recording alarm as a framed row of the recorder's sidebar: its symbol and
// title (with " (+N more)" for the other alarms) and its whole detail, in the severity colour.
import QtQuick
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: root

    property string code
    property string title
    property string detail
    property string severity: "warning"
    property int otherCount: 0
    readonly property color severityColor: Style.named[RecordingAlarmViews.severityColorName(severity)]
    readonly property color severityText: Style.namedText[RecordingAlarmViews.severityColorName(severity)]

    implicitWidth: row.implicitWidth + 18
    implicitHeight: row.implicitHeight + 14
    radius: Style.rowRadius
    color: Qt.rgba(severityColor.r, severityColor.g, severityColor.b, 0.12)
    border.width: 1
    border.color: Qt.rgba(severityColor.r, severityColor.g, severityColor.b, 0.45)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: RecordingAlarmViews.spokenAlarm(title, detail)
    Accessible.ignored: !visible || Accessible.name.length === 0

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: 9
        anchors.rightMargin: 9
        anchors.topMargin: 7
        anchors.bottomMargin: 7
        spacing: 6

        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            symbol: RecordingAlarmViews.symbolName(root.code)
            color: root.severityText
            size: 13
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                objectName: "title"
                Layout.fillWidth: true
                text: RecordingAlarmViews.cardTitle(root.title, root.otherCount)
                font: Style.font(10, Font.Bold)
                color: root.severityText
                wrapMode: Text.Wrap
                Accessible.ignored: true
            }

            Text {
                objectName: "detail"
                Layout.fillWidth: true
                text: root.detail
                font: Style.font(10, Font.Medium)
                color: root.severityText
                wrapMode: Text.Wrap
                Accessible.ignored: true
            }
        }
    }
}
