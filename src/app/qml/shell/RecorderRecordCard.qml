// The recorder column's record card: the status pill, the record button, while a recording runs
// its time and folder, the alarm row (or the recorder's warning), the sources, the level meter and
// the audio controls. Drawn in red while a recording runs, in the accent colour otherwise.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: root

    required property RecorderStatusModel model
    readonly property color tint: Style.named[model.tintName]
    readonly property color statusColor: Style.named[model.statusColorName]
    readonly property color statusTextColor: Style.namedText[model.statusColorName]

    objectName: "recordCard"
    implicitHeight: content.implicitHeight + 22
    radius: Style.recordCardRadius
    color: Style.regularMaterialFill
    border.width: 1
    border.color: root.model.isRunning ? Qt.rgba(Style.red.r, Style.red.g, Style.red.b, 0.22)
                                       : Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.09)

    // The tint over the material.
    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, root.model.isRunning ? 0.07 : 0.035)
    }

    ColumnLayout {
        id: content

        anchors.fill: parent
        anchors.margins: 11
        spacing: 10

        RowLayout {
            Layout.fillWidth: true

            Rectangle {
                id: pill

                objectName: "statusPill"
                implicitWidth: pillRow.implicitWidth + 20
                implicitHeight: pillRow.implicitHeight + 10
                radius: height / 2
                color: Qt.rgba(root.statusColor.r, root.statusColor.g, root.statusColor.b, 0.09)
                border.width: 1
                border.color: Qt.rgba(root.statusColor.r, root.statusColor.g, root.statusColor.b, 0.18)
                Accessible.role: Accessible.StaticText
                Accessible.name: root.model.statusText

                RowLayout {
                    id: pillRow

                    anchors.centerIn: parent
                    spacing: 6

                    Rectangle {
                        objectName: "statusDot"
                        implicitWidth: 7
                        implicitHeight: 7
                        radius: height / 2
                        color: root.statusColor
                    }

                    Text {
                        objectName: "statusText"
                        text: root.model.statusText
                        font: Style.font(10, Font.Medium)
                        color: root.statusTextColor
                        maximumLineCount: 1
                        Accessible.ignored: true
                    }
                }
            }

            Item {
                Layout.fillWidth: true
            }
        }

        RecorderRecordButton {
            Layout.fillWidth: true
            model: root.model
        }

        RecorderElapsedRow {
            Layout.fillWidth: true
            visible: root.model.isRunning
            model: root.model
        }

        RecordingAlarmCardRow {
            objectName: "alarmRow"
            Layout.fillWidth: true
            visible: root.model.alarmLine === "alarm"
            code: root.model.alarmCode
            title: root.model.alarmTitle
            detail: root.model.alarmDetail
            severity: root.model.alarmSeverity.length > 0 ? root.model.alarmSeverity : "warning"
            otherCount: root.model.otherAlarmCount
        }

        RecorderWarningRow {
            Layout.fillWidth: true
            visible: root.model.alarmLine === "warning"
            text: root.model.warningText
        }

        RecordingSourceIndicatorsView {
            objectName: "sourceIndicators"
            visible: root.model.isRunning
            microphoneStatus: root.model.microphoneSourceStatus
            systemStatus: root.model.systemAudioSourceStatus
            microphoneMuted: root.model.isMicrophoneMuted
            look: "card"
        }

        Item {
            Layout.fillWidth: true
            implicitHeight: 38

            AudioVisualizerView {
                objectName: "levelMeter"
                anchors.centerIn: parent
                model: root.model.visualizer
                color: root.tint
                opacity: root.model.meterOpacity
            }
        }

        RecorderAudioControls {
            Layout.fillWidth: true
            model: root.model
        }
    }
}
