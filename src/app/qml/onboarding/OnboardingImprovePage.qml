// The welcome flow's page on anonymous usage data: one switch, off unless the person turns it on.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

OnboardingPageCard {
    id: page

    required property OnboardingFlowModel flow

    icon: "heart.text.square"
    title: "Help improve Murmelvane"
    text: "Share anonymous usage data and we find out when a recording, speaker names or an update go wrong, so we can fix it sooner."

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: telemetryRow.implicitHeight + 22
        radius: Style.rowRadius
        color: Style.insetFill

        RowLayout {
            id: telemetryRow
            anchors.fill: parent
            anchors.margins: 11
            spacing: 11

            Rectangle {
                implicitWidth: 26
                implicitHeight: 26
                radius: Style.tileRadius
                color: page.flow.anonymousTelemetryEnabled ? Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.1)
                                                           : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.05)

                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: "chart.bar.xaxis"
                    size: 12
                    color: page.flow.anonymousTelemetryEnabled ? Style.accentText : Style.secondaryText
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    Layout.fillWidth: true
                    text: "Share anonymous usage data"
                    font: Style.subheadlineSemibold
                    color: Style.primaryText
                    Accessible.name: text
                }

                Label {
                    Layout.fillWidth: true
                    text: "Only anonymous error codes and counts. Never audio, transcripts, names or meeting titles."
                    font: Style.captionFont
                    color: Style.secondaryText
                    wrapMode: Text.WordWrap
                    Accessible.name: text
                }
            }

            SchemeSwitch {
                objectName: "telemetrySwitch"
                Layout.leftMargin: 8
                isOn: page.flow.anonymousTelemetryEnabled
                Accessible.name: "Share anonymous usage data"
                onToggled: page.flow.anonymousTelemetryEnabled = checked
            }
        }
    }

    Label {
        Layout.fillWidth: true
        text: "Off unless you turn it on. You can change it any time in Settings > Advanced."
        font: Style.captionFont
        color: Style.secondaryText
        wrapMode: Text.WordWrap
        Accessible.name: text
    }
}
