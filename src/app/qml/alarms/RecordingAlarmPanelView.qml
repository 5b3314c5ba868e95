// The floating alarm panel's content, always dark: the active alarm (its detail, the other alarms,
// the sources while recording, a notification problem, "Show recorder" and "OK"), the short notice
// after a recording recovered, or the outcome of an alarm test. The border takes the alarm's
// severity colour, green for the notice.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: root

    required property RecordingAlarmPanelModel model
    readonly property bool active: model.state === "active"
    readonly property bool testing: model.state === "test"

    implicitWidth: model.panelWidth
    implicitHeight: column.implicitHeight + 28
    radius: Style.alarmPanelRadius
    color: Style.panelFill
    Accessible.role: Accessible.Pane
    Accessible.name: "Recording alarms"
    palette.buttonText: "white"
    palette.windowText: "white"

    Keys.onReturnPressed: root.model.pressDefault()
    Keys.onEnterPressed: root.model.pressDefault()

    ColumnLayout {
        id: column

        x: 14
        y: 14
        width: root.width - 28
        spacing: 10

        RowLayout {
            visible: root.model.state !== "empty"
            Layout.fillWidth: true
            spacing: 10

            Rectangle {
                implicitWidth: 32
                implicitHeight: 32
                radius: height / 2
                color: Style.named[root.model.iconColorName]

                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: root.model.iconSymbol
                    color: "white"
                    size: 15
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Text {
                    objectName: "title"
                    Layout.fillWidth: true
                    text: root.model.title
                    font: Style.font(14, Font.Bold)
                    color: "white"
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                Text {
                    objectName: "subtitle"
                    Layout.fillWidth: true
                    text: root.model.subtitle
                    font: Style.font(10, Font.Medium)
                    color: Style.panelTertiaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        TextEdit {
            objectName: "detail"
            visible: root.model.showsDetail
            Layout.fillWidth: true
            text: root.model.detail
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font: Style.font(12)
            color: Style.panelText
            selectionColor: Style.accent
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        ColumnLayout {
            objectName: "otherAlarms"
            visible: root.active && others.count > 0
            Layout.fillWidth: true
            spacing: 4

            Repeater {
                id: others

                model: root.model.otherAlarms

                delegate: RowLayout {
                    id: other

                    required property string title
                    required property string since
                    required property string colorName

                    spacing: 6
                    Accessible.role: Accessible.StaticText
                    Accessible.name: title + ", " + since

                    Rectangle {
                        implicitWidth: 6
                        implicitHeight: 6
                        radius: Style.trackRadius
                        color: Style.named[other.colorName]
                    }

                    Text {
                        text: other.title
                        font: Style.font(11, Font.DemiBold)
                        color: Style.panelText
                    }

                    Text {
                        text: other.since
                        font: Style.font(10)
                        color: Style.panelTertiaryText
                    }
                }
            }
        }

        RecordingSourceIndicatorsView {
            objectName: "indicators"
            visible: root.model.showsIndicators
            microphoneStatus: root.model.microphoneStatus
            systemStatus: root.model.systemAudioStatus
            look: "card"
            // The panel is dark whatever the desktop's scheme: its sources are drawn for it.
            dark: true
            inFloatingPanel: true
        }

        RowLayout {
            objectName: "notificationRow"
            visible: root.active && root.model.notificationProblem !== ""
            Layout.fillWidth: true
            spacing: 6

            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                symbol: "bell.slash.fill"
                color: Style.textIn(true, "orange")
                size: 10
            }

            Text {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                text: root.model.notificationProblem
                font: Style.font(10)
                color: Style.panelSecondaryText
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            SchemeButton {
                objectName: "settings"
                dark: true
                Layout.alignment: Qt.AlignTop
                Layout.leftMargin: 4
                text: "Settings"
                font: Style.font(10)
                padding: 4
                onClicked: root.model.openNotificationSettings()
                Accessible.name: text
            }
        }

        Text {
            objectName: "testProblem"
            visible: root.testing && root.model.notificationProblem !== ""
            Layout.fillWidth: true
            text: root.model.notificationProblem
            font: Style.font(11)
            color: Style.textIn(true, "orange")
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        RowLayout {
            visible: root.active || root.testing
            Layout.fillWidth: true
            spacing: 8

            Item {
                Layout.fillWidth: true
            }

            SchemeButton {
                objectName: "showRecorder"
                dark: true
                visible: root.model.showsRecorderButton
                text: "Show recorder"
                font: Style.font(13)
                onClicked: root.model.showRecorder()
                Accessible.name: text
            }

            SchemeButton {
                objectName: "ok"
                dark: true
                text: "OK"
                font: Style.font(13, Font.DemiBold)
                highlighted: true
                // The keys' first holder, as a stock alert's default button.
                focus: true
                onClicked: root.model.pressDefault()
                Accessible.name: text
            }
        }
    }

    // The border, over the content, inside the edge.
    Rectangle {
        objectName: "border"
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.width: 2
        border.color: Style.named[root.model.borderColorName]
    }
}
