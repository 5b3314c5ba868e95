// The recording alarms section: whether notifications can carry alarms, the test of the whole
// chain, and the command that runs on alarms. Edits are stored at once.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property RecordingAlarmSettingsSectionModel model

    spacing: 12
    Component.onCompleted: root.model.shown()

    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        SymbolIcon {
            objectName: "statusSymbol"
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 18
            symbol: root.model.hasNotificationProblem ? "bell.slash.fill" : "bell.badge.fill"
            size: Style.symbolSize(15)
            color: root.model.hasNotificationProblem ? Style.orangeText : Style.greenText
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "statusTitle"
                Layout.fillWidth: true
                text: root.model.statusTitle
                font: Style.font(Style.footnoteFont.pixelSize, Font.Medium)
                color: Style.primaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "statusExplanation"
                Layout.fillWidth: true
                text: root.model.statusExplanation
                font: Style.captionFont
                color: Style.secondaryText
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        SchemeButton {
            Layout.leftMargin: 8
            text: "Test Alarm"
            font: Style.footnoteFont
            ToolTip.visible: hovered
            ToolTip.text: "Sends a test notification, shows the alarm panel and runs the command below if it is on. No recording is touched."
            onClicked: root.model.runTest()
            Accessible.name: text
            Accessible.description: ToolTip.text
        }
    }

    MenuSeparator {
        Layout.fillWidth: true
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: "Run a command on recording alarms"
                font: Style.font(Style.footnoteFont.pixelSize, Font.Medium)
                color: Style.primaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                Layout.fillWidth: true
                text: "For example a script that sends you a Telegram message, so an alarm reaches your phone."
                font: Style.captionFont
                color: Style.secondaryText
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        SchemeSwitch {
            objectName: "hookEnabled"
            isOn: root.model.hookEnabled
            onToggled: root.model.hookEnabled = checked
            Accessible.name: "Run a command on recording alarms"
        }
    }

    SchemeTextField {
        objectName: "hookCommand"
        visible: root.model.hookEnabled
        Layout.fillWidth: true
        text: root.model.hookCommand
        placeholderText: "~/bin/murmelvane-alarm.sh \"$@\""
        font: Style.monospacedFont(Style.footnoteFont.pixelSize)
        onTextEdited: root.model.hookCommand = text
        Accessible.name: "Alarm command"
    }

    TextEdit {
        visible: root.model.hookEnabled
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        wrapMode: Text.WordWrap
        text: "Runs with your login shell, off the main thread, for at most 30 s. Arguments: $1 raised/cleared/test, $2 code, $3 severity, $4 detail, $5 date, $6 session folder. The same values are in MURMELVANE_ALARM_KIND, _CODE, _SEVERITY, _TITLE, _DETAIL, _DATE and MURMELVANE_SESSION_DIR. Only the command's exit status is recorded, never its output."
        font: Style.caption2Font
        color: Style.secondaryText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
