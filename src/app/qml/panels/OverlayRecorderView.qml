// The recorder bar's content: the top row (the capture's state and the microphone, folder and
// language controls before the gap over the screen's top, the elapsed time and the buttons after
// it), then, while each is needed, the discard question, the alarm banner, the notice and the
// tags-and-people panel.
// The border turns red or orange while a recording problem lasts.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property OverlayRecorderModel model
    readonly property color alarmColor: model.alarmSeverity === "critical" ? Style.red
                                        : model.alarmSeverity === "warning" ? Style.orange : "transparent"

    // How far an open menu reaches below the bar (the window grows by it).
    readonly property real popupExtent: Math.max(0, topRow.y + 6 + Math.max(microphonePicker.menuBottom,
                                                                            folderPicker.menuBottom,
                                                                            compactFolderPicker.menuBottom) + 8
                                                  - height)

    spacing: 0
    implicitWidth: model.overlayWidth
    width: model.overlayWidth
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Recorder")

    Component.onCompleted: model.appear()

    // The alarm's border over the card's own.
    Rectangle {
        objectName: "alarmBorder"
        parent: root.parent
        anchors.fill: parent
        z: 2
        radius: Style.floatingPanelRadius
        color: "transparent"
        border.width: 2
        border.color: root.alarmColor
        visible: root.model.alarmSeverity.length > 0
    }

    RowLayout {
        id: topRow

        objectName: "topRow"
        Layout.fillWidth: true
        Layout.topMargin: 10
        Layout.bottomMargin: 10
        spacing: 0

        RowLayout {
            objectName: "leadingGroup"
            Layout.preferredWidth: root.model.leadingWidth
            Layout.maximumWidth: root.model.leadingWidth
            Layout.alignment: Qt.AlignVCenter | Qt.AlignLeft
            spacing: 8

            RecordingPulseDot {
                objectName: "pulseDot"
                Layout.leftMargin: 16
                isPaused: root.model.isPaused
                isAnimating: root.model.isPulseAnimating
            }

            RecordingSourceIndicatorsView {
                objectName: "sourceIndicators"
                look: "overlay"
                microphoneStatus: root.model.microphoneStatus
                systemStatus: root.model.systemAudioStatus
                microphoneMuted: root.model.isMicrophoneMuted
            }

            AudioVisualizerView {
                objectName: "visualizer"
                Layout.preferredWidth: 60
                model: root.model.visualizer
            }

            OverlayMicrophonePicker {
                id: microphonePicker

                objectName: "microphonePicker"
                Layout.preferredWidth: 124
                Layout.preferredHeight: 22
                model: root.model
            }

            // One picker alone.
            RowLayout {
                visible: !root.model.showsCompactForm && (root.model.showsFolderPicker || root.model.showsLanguagePicker)
                Layout.preferredWidth: root.model.expandedPickersWidth
                Layout.preferredHeight: 22
                spacing: 8

                OverlayFolderPicker {
                    id: folderPicker

                    objectName: "folderPicker"
                    visible: root.model.showsFolderPicker
                    model: root.model
                }

                OverlayWhisperLanguagePicker {
                    objectName: "languagePicker"
                    visible: root.model.showsLanguagePicker
                    model: root.model
                }
            }

            // Both pickers, or the chip that stands for them while compact.
            Item {
                objectName: "compactArea"
                visible: root.model.showsCompactForm
                clip: true
                Layout.preferredWidth: root.model.isControlsCompact ? root.model.compactChipWidth
                                                                    : root.model.expandedPickersWidth
                Layout.preferredHeight: 22
                Behavior on Layout.preferredWidth {
                    NumberAnimation {
                        duration: root.model.controlsAnimationDuration
                        easing.type: Easing.InOutQuad
                    }
                }

                OverlayCompactControlsChip {
                    objectName: "compactChip"
                    width: root.model.compactChipWidth
                    height: 22
                    model: root.model
                    opacity: root.model.chipOpacity
                    visible: opacity > 0
                    Behavior on opacity {
                        NumberAnimation {
                            duration: root.model.controlsAnimationDuration
                            easing.type: Easing.InOutQuad
                        }
                    }
                }

                RowLayout {
                    width: root.model.expandedPickersWidth
                    height: 22
                    spacing: 8
                    opacity: root.model.pickersOpacity
                    visible: opacity > 0
                    enabled: !root.model.isControlsCompact
                    Behavior on opacity {
                        NumberAnimation {
                            duration: root.model.controlsAnimationDuration
                            easing.type: Easing.InOutQuad
                        }
                    }

                    OverlayFolderPicker {
                        id: compactFolderPicker

                        objectName: "compactFolderPicker"
                        model: root.model
                    }

                    OverlayWhisperLanguagePicker {
                        objectName: "compactLanguagePicker"
                        model: root.model
                    }
                }
            }

            FocusButton {
                id: compactToggle
                focusRadius: width / 2

                objectName: "compactToggle"
                visible: root.model.showsCompactForm
                enabled: !root.model.isScreenNarrow
                implicitWidth: 22
                implicitHeight: 22
                hoverEnabled: true
                Accessible.name: root.model.compactToggleHelp
                onClicked: root.model.toggleControlsCompact()

                PanelToolTip {
                    owner: compactToggle
                    text: root.model.compactToggleHelp
                    hovered: compactToggle.hovered
                }

                background: Rectangle {
                    radius: width / 2
                    color: Style.alpha(Style.panelInk, compactToggle.hovered ? 0.24 : 0.14)
                }
                contentItem: Item {
                    SymbolIcon {
                        anchors.centerIn: parent
                        symbol: root.model.compactToggleSymbol
                        size: Style.symbolSize(9)
                        color: Style.panelText
                    }
                }
            }

            Item {
                Layout.fillWidth: true
            }
        }

        // The gap over the screen's top.
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: root.model.notchGap
        }

        RowLayout {
            objectName: "trailingGroup"
            // The trailing width counts the side padding, given here as the margin.
            Layout.preferredWidth: root.model.trailingWidth - 16
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
            Layout.rightMargin: 16
            spacing: 7

            Text {
                objectName: "elapsedTime"
                Layout.preferredWidth: 66
                horizontalAlignment: Text.AlignRight
                text: root.model.elapsedText
                font: root.model.isPaused ? Style.font(13, Font.DemiBold) : Style.monospacedFont(13, Font.DemiBold)
                color: root.model.isPaused ? Style.textIn(true, "orange") : "white"
                Accessible.role: Accessible.StaticText
                Accessible.name: root.model.isPaused ? text : qsTr("Elapsed time %1").arg(text)
                Behavior on color {
                    ColorAnimation {
                        duration: 160
                    }
                }
            }

            OverlayIconButton {
                objectName: "pauseButton"
                systemImage: root.model.pauseSymbol
                help: root.model.pauseHelp
                onClicked: root.model.togglePause()
            }

            OverlayIconButton {
                objectName: "stopButton"
                systemImage: "stop.fill"
                role: "destructive"
                help: qsTr("Stop recording")
                onClicked: root.model.stop()
            }

            OverlayIconButton {
                objectName: "discardButton"
                visible: root.model.showsDiscard
                systemImage: root.model.isConfirmingDiscard ? "trash.fill" : "trash"
                role: root.model.isConfirmingDiscard ? "warning" : "neutral"
                help: qsTr("Discard recording (asks first; nothing is processed)")
                onClicked: root.model.toggleDiscardConfirmation()
            }

            OverlayIconButton {
                objectName: "liveButton"
                visible: root.model.showsLiveButton
                systemImage: root.model.isLiveStreaming ? "text.bubble.fill" : "text.bubble"
                role: root.model.isLiveStreaming ? "active" : "neutral"
                roleColor: Style.green
                help: root.model.isLiveStreaming ? qsTr("Stop live transcript") : qsTr("Live transcript")
                onClicked: root.model.toggleLiveTranscript()
            }

            OverlayIconButton {
                objectName: "tagsButton"
                systemImage: root.model.isTagsExpanded ? "tag.fill" : "tag"
                role: root.model.isTagsExpanded ? "warning" : "neutral"
                help: qsTr("Tags and people")
                onClicked: root.model.toggleTags()
            }

            OverlayIconButton {
                objectName: "hideButton"
                systemImage: "eye.slash"
                help: root.model.hideHelp
                enabled: root.model.isHideEnabled
                opacity: root.model.isHideEnabled ? 1 : 0.4
                onClicked: root.model.hide()
            }
        }
    }

    OverlayDiscardConfirmationRow {
        objectName: "discardConfirmation"
        visible: root.model.isConfirmingDiscard
        Layout.fillWidth: true
        onKeep: root.model.keepRecording()
        onDiscard: root.model.confirmDiscard()
    }

    RecordingAlarmOverlayBanner {
        objectName: "alarmBanner"
        visible: root.model.alarmSeverity.length > 0
        Layout.fillWidth: true
        code: root.model.alarmCode
        title: root.model.alarmTitle
        detail: root.model.alarmDetail
        severity: root.model.alarmSeverity
        otherCount: root.model.otherAlarmCount
        onDetails: root.model.showAlarmDetails()
    }

    OverlayNoticeBanner {
        objectName: "notice"
        visible: root.model.hasNotice
        Layout.fillWidth: true
        message: root.model.noticeMessage
        iconName: root.model.noticeIcon
        actionSymbol: root.model.noticeActionSymbol
        actionHelp: root.model.noticeActionHelp
        showsDivider: true
        dismissible: true
        onActionTriggered: root.model.performNoticeAction()
        onDismissed: root.model.dismissNotice(root.model.noticeId)
    }

    OverlayTagsPeoplePanel {
        objectName: "tagsPanel"
        visible: root.model.isTagsExpanded
        Layout.fillWidth: true
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        Layout.bottomMargin: 10
        model: root.model.tagsPeople
    }
}
