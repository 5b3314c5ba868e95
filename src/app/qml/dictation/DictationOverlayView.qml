// The dictation strip: while recording the microphone's waveform, the elapsed time and "Done";
// while the model loads, Whisper transcribes or the text is pasted, a title, a detail line and a
// spinner (with a "first load" capsule while a model loads).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

FloatingPanelBackground {
    id: root

    required property DictationOverlayModel model
    readonly property color tint: Style.named[model.colorName]

    leftPadding: 15
    rightPadding: 10
    topPadding: 10
    bottomPadding: 10
    Accessible.role: Accessible.Pane
    Accessible.name: "Dictation"

    StackLayout {
        currentIndex: root.model.isRecording ? 0 : 1

        RowLayout {
            objectName: "recordingLayout"
            Layout.minimumWidth: 520
            spacing: 12

            Item {
                Layout.fillWidth: true
            }

            DictationStateBadge {
                symbol: root.model.symbol
                tint: root.tint
            }

            LiveDictationWaveformView {
                objectName: "waveform"
                implicitWidth: 300
                implicitHeight: 30
                model: root.model.waveform
                Accessible.role: Accessible.Graphic
                Accessible.name: "Dictation audio waveform"
            }

            Text {
                objectName: "elapsed"
                Layout.preferredWidth: 36
                horizontalAlignment: Text.AlignRight
                text: root.model.elapsedText
                font.family: "monospace"
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Style.panelSecondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: "Elapsed " + text
            }

            OverlayPillButton {
                objectName: "done"
                title: "Done"
                systemImage: "checkmark"
                role: "primary"
                roleColor: Style.blue
                fontWeight: Font.DemiBold
                help: "Transcribe and paste"
                onClicked: root.model.done()
            }

            Item {
                Layout.fillWidth: true
            }
        }

        RowLayout {
            objectName: "statusLayout"
            Layout.minimumWidth: 420
            spacing: 12

            DictationStateBadge {
                symbol: root.model.symbol
                tint: root.tint
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 5

                RowLayout {
                    spacing: 8

                    Text {
                        objectName: "statusTitle"
                        text: root.model.title
                        font: Style.font(14, Font.Bold)
                        color: "white"
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }

                    Label {
                        objectName: "firstLoad"
                        visible: root.model.showsFirstLoad
                        text: "first load"
                        font: Style.font(10, Font.Bold)
                        color: Style.textIn(true, "yellow")
                        leftPadding: 7
                        rightPadding: 7
                        topPadding: 3
                        bottomPadding: 3
                        Accessible.name: text

                        background: Rectangle {
                            radius: height / 2
                            color: Qt.rgba(Style.yellow.r, Style.yellow.g, Style.yellow.b, 0.16)
                        }
                    }
                }

                Text {
                    objectName: "detail"
                    Layout.fillWidth: true
                    Layout.maximumWidth: 420
                    text: root.model.detail
                    font: Style.font(12, Font.Medium)
                    color: Style.panelSecondaryText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Item {
                Layout.minimumWidth: 16
                Layout.fillWidth: true
            }

            BusyIndicator {
                objectName: "spinner"
                visible: root.model.showsSpinner
                running: visible
                implicitWidth: 20
                implicitHeight: 20
                palette.dark: Style.alpha(Style.panelInk, 0.8)
                Accessible.name: "Working"
            }
        }
    }
}
