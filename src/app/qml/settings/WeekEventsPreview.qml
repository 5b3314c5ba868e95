// The week's meetings with video links on the Calendar page: the first five, how many more, the
// loading line, the error card, the empty state and the refresh button. Rows take no clicks.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property WeekEventsPreviewModel model

    spacing: 10

    component CardFrame: Rectangle {
        default property alias content: cardContent.data
        Layout.fillWidth: true
        implicitHeight: cardContent.implicitHeight + 20
        radius: Style.chipRadius
        color: Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.035)
        border.width: 1
        border.color: Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.06)

        RowLayout {
            id: cardContent
            anchors.fill: parent
            anchors.margins: 10
            spacing: 10
        }
    }

    RowLayout {
        Layout.fillWidth: true
        SettingsSubsectionHeader {
            Layout.fillWidth: true
            title: "Upcoming Meetings"
            subtitle: "Video links used by reminders and matching"
            systemImage: "video.fill"
        }
        SettingsHoverButton {
            objectName: "refresh"
            compact: true
            systemImage: "arrow.clockwise"
            enabled: root.model.canRefresh
            Accessible.name: "Refresh upcoming meetings"
            onClicked: root.model.refresh()
        }
    }

    RowLayout {
        objectName: "loading"
        visible: root.model.showsLoading
        Layout.margins: 10
        spacing: 8
        BusyIndicator {
            implicitWidth: 16
            implicitHeight: 16
            running: parent.visible
            Accessible.name: "Loading events"
        }
        Text {
            text: "Loading events..."
            font: Style.captionFont
            color: Style.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Rectangle {
        objectName: "errorCard"
        visible: root.model.showsError
        Layout.fillWidth: true
        implicitHeight: errorContent.implicitHeight + 20
        radius: Style.chipRadius
        color: Qt.rgba(Style.red.r, Style.red.g, Style.red.b, 0.06)
        border.width: 1
        border.color: Qt.rgba(Style.red.r, Style.red.g, Style.red.b, 0.18)

        RowLayout {
            id: errorContent
            anchors.fill: parent
            anchors.margins: 10
            spacing: 8
            Item {
                Layout.alignment: Qt.AlignTop
                implicitWidth: 14
                implicitHeight: 14
                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: "exclamationmark.triangle.fill"
                    size: Style.symbolSize(12)
                    color: Style.redText
                }
            }
            TextEdit {
                objectName: "error"
                Layout.fillWidth: true
                text: root.model.error
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font: Style.caption2Font
                color: Style.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    ColumnLayout {
        objectName: "meetingList"
        visible: root.model.showsList
        Layout.fillWidth: true
        spacing: 6

        Repeater {
            model: root.model.meetings
            delegate: CardFrame {
                id: meetingRow
                required property string title
                required property string dotColor
                required property string timeLabel
                required property string accountLabel
                required property bool isDeclined
                required property bool hasLink
                objectName: "meeting " + title

                Rectangle {
                    implicitWidth: 10
                    implicitHeight: 10
                    radius: Style.tagRadius
                    color: meetingRow.dotColor.length > 0 ? Style.strictHex(meetingRow.dotColor) : Style.blue
                    border.width: 1
                    border.color: Style.alpha(Style.onFillText, 0.55)
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "title"
                        Layout.fillWidth: true
                        text: meetingRow.title
                        font.family: Style.captionFont.family
                        font.pixelSize: Style.captionFont.pixelSize
                        font.weight: Font.DemiBold
                        font.strikeout: meetingRow.isDeclined
                        color: meetingRow.isDeclined ? Style.secondaryText : Style.primaryText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Accessible.role: Accessible.StaticText
                        Accessible.name: meetingRow.isDeclined ? text + ", declined" : text
                    }
                    Text {
                        objectName: "detail"
                        // One line: the start, the account with two or more, "Declined" when so.
                        text: meetingRow.timeLabel
                              + (meetingRow.accountLabel.length > 0 ? " - " + meetingRow.accountLabel : "")
                              + (meetingRow.isDeclined ? " - Declined" : "")
                        font: Style.caption2Font
                        color: Style.secondaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                SymbolIcon {
                    visible: meetingRow.hasLink
                    symbol: "video.fill"
                    size: Style.symbolSize(10)
                    color: Style.secondaryText
                }
            }
        }

        Text {
            objectName: "moreLine"
            visible: text.length > 0
            text: root.model.moreLine
            font: Style.caption2Font
            color: Style.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    CardFrame {
        objectName: "emptyState"
        visible: root.model.showsEmptyState

        Rectangle {
            implicitWidth: 28
            implicitHeight: 28
            radius: Style.tileRadius
            color: Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.05)
            SymbolIcon {
                anchors.centerIn: parent
                symbol: "calendar"
                size: Style.symbolSize(15)
                color: Style.secondaryText
            }
        }
        Text {
            text: "No upcoming meetings with video links"
            font: Style.captionFont
            color: Style.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item {
            Layout.fillWidth: true
        }
    }
}
