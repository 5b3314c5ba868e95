// The Setup page: how many of the four recommended steps are done, the welcome tour, each step's
// card with what fixes it, and the anonymous-usage switch. Showing the page asks the permissions
// again and reads what may not be read while drawing (the stored OpenAI key, the Google client).
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property SetupModel model

    spacing: 16
    Component.onCompleted: root.model.pageShown()

    // A step's main button: prominent until the step is ready, then a quiet text button.
    component PrimaryButton: SchemeButton {
        required property bool stepReady
        highlighted: !stepReady
        flat: stepReady
        font: Style.footnoteSemibold
        Accessible.name: text
    }

    SettingsPageHeader {
        Layout.fillWidth: true
        title: "Setup"
        subtitle: "Recommended steps before relying on Murmelvane every day"
        systemImage: "checklist.checked"
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        Item {
            objectName: "summaryCard"
            Layout.fillWidth: true
            implicitHeight: summary.implicitHeight + 26

            SettingsIconTileBackground {
                anchors.fill: parent
            }
            Rectangle {
                anchors.fill: parent
                radius: Style.cardRadius
                color: "transparent"
                border.width: 1
                border.color: Style.cardStroke
            }

            RowLayout {
                id: summary
                anchors.fill: parent
                anchors.margins: 13
                spacing: 12

                Rectangle {
                    implicitWidth: 38
                    implicitHeight: 38
                    radius: height / 2
                    color: Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.12)

                    SymbolIcon {
                        objectName: "summaryEmblem"
                        anchors.centerIn: parent
                        symbol: root.model.completedStepCount === 4 ? "checkmark.circle.fill" : "sparkles"
                        size: 17
                        color: root.model.completedStepCount === 4 ? Style.greenText : Style.accentText
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 5

                    Label {
                        objectName: "summaryText"
                        Layout.fillWidth: true
                        text: root.model.summaryText
                        font: Style.subheadlineSemibold
                        color: Style.primaryText
                        Accessible.name: text
                    }

                    ProgressBar {
                        Layout.alignment: Qt.AlignLeft
                        Layout.preferredWidth: 160
                        from: 0
                        to: 4
                        value: root.model.completedStepCount
                        Accessible.name: root.model.summaryText
                    }
                }
            }
        }

        SettingsHoverButton {
            objectName: "welcomeTour"
            text: "Welcome tour"
            systemImage: "sparkles.rectangle.stack"
            onClicked: root.model.openWelcomeTour()
        }
    }

    SetupStepCard {
        objectName: "permissionsStep"
        symbol: "lock.shield"
        title: "Permissions"
        detail: root.model.permissionsStepDetail
        isReady: root.model.isPermissionsStepReady

        SettingsHoverButton {
            objectName: "refreshPermissions"
            text: "Refresh"
            systemImage: "arrow.clockwise"
            Accessible.name: "Refresh Permissions"
            onClicked: root.model.refreshPermissions()
        }
        PrimaryButton {
            objectName: "openPermissions"
            stepReady: root.model.isPermissionsStepReady
            text: stepReady ? "Review" : "Open"
            Accessible.name: text + " Permissions"
            onClicked: root.model.openTab("permissions")
        }
    }

    SetupStepCard {
        objectName: "calendarStep"
        symbol: "calendar"
        title: "Calendar"
        detail: root.model.calendarStepDetail
        isReady: root.model.isCalendarStepReady

        PrimaryButton {
            objectName: "connectCalendar"
            visible: root.model.showsConnectButton
            enabled: !root.model.isConnecting
            stepReady: root.model.isCalendarStepReady
            text: root.model.connectButtonTitle
            onClicked: root.model.connectCalendarAccount()
        }
        SettingsHoverButton {
            objectName: "openCalendar"
            text: root.model.isCalendarStepReady ? "Review" : "Open"
            systemImage: "arrow.right"
            Accessible.name: text + " Calendar"
            onClicked: root.model.openTab("calendar")
        }
    }

    SetupStepCard {
        objectName: "whisperStep"
        symbol: "waveform.badge.mic"
        title: "Whisper + Hybrid"
        detail: root.model.whisperStepDetail
        isReady: root.model.isWhisperStepReady
        errorText: root.model.whisperSetupError

        RowLayout {
            visible: root.model.showsWhisperProgress
            spacing: 7

            ProgressBar {
                Layout.preferredWidth: 96
                from: 0
                to: 1
                value: root.model.whisperProgress
                Accessible.name: "Download progress"
            }
            Label {
                objectName: "whisperPercent"
                Layout.preferredWidth: 32
                horizontalAlignment: Text.AlignRight
                text: root.model.whisperPercentText
                font: Style.captionMonospacedFont
                color: Style.secondaryText
                Accessible.name: text
            }
        }
        PrimaryButton {
            objectName: "setUpWhisper"
            visible: !root.model.showsWhisperProgress
            enabled: root.model.canSetUpWhisper
            stepReady: root.model.isWhisperStepReady
            text: stepReady ? "Ready" : "Set Up"
            onClicked: root.model.setUpRecommendedWhisper()
        }
        SettingsHoverButton {
            objectName: "openRecording"
            text: root.model.isWhisperStepReady ? "Review" : "Open"
            systemImage: "arrow.right"
            Accessible.name: text + " Recording"
            onClicked: root.model.openTab("recording")
        }
    }

    SetupStepCard {
        objectName: "recapStep"
        symbol: "terminal"
        title: root.model.recapStepTitle
        detail: root.model.recapStepDetail
        isReady: root.model.isRecapStepReady

        PrimaryButton {
            objectName: "verifyRecapProvider"
            enabled: !root.model.isVerifyingRecapProvider
            stepReady: root.model.isRecapStepReady
            text: root.model.isVerifyingRecapProvider ? "Checking..." : "Verify"
            onClicked: root.model.verifyRecapProvider()
        }
        SettingsHoverButton {
            objectName: "openAI"
            text: "Open AI"
            systemImage: "arrow.right"
            onClicked: root.model.openTab("aiModel")
        }
    }

    SetupStepCard {
        objectName: "telemetryCard"
        symbol: "heart.text.square"
        title: "Help improve Murmelvane"
        detail: "Share anonymous usage data and we find out when a recording, speaker names or an update go wrong, so we can fix it sooner. Only anonymous error codes and counts. Never audio, transcripts, names or meeting titles."
        isOptional: true

        SchemeSwitch {
            objectName: "telemetrySwitch"
            isOn: root.model.anonymousTelemetryEnabled
            Accessible.name: "Share anonymous usage data"
            onToggled: root.model.anonymousTelemetryEnabled = checked
        }
    }
}
