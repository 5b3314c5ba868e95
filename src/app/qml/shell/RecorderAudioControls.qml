// The record card's audio controls: whether the microphone is heard, the microphone menu (the
// system default, each input, and a disconnected choice shown but not choosable), a warning when
// no microphone can be used, and the mute and pause buttons of a running recording.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property RecorderStatusModel model
    readonly property color mutedColor: model.showsMutedMicrophone ? Style.orange : Style.secondaryText

    spacing: 8

    RowLayout {
        spacing: 5

        SymbolIcon {
            symbol: root.model.microphoneStatusSymbol
            color: root.mutedColor
            size: 10
        }

        Text {
            objectName: "microphoneStatus"
            text: root.model.microphoneStatusText
            font: Style.font(10, Font.DemiBold)
            color: Style.readable(root.mutedColor)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    FocusButton {
        id: picker
        focusRadius: Style.controlRadius

        objectName: "microphonePicker"
        Layout.fillWidth: true
        hoverEnabled: true
        padding: 0
        ToolTip.visible: hovered && !microphoneMenu.visible
        ToolTip.text: root.model.microphoneHelp
        ToolTip.delay: 600
        accessibleRole: Accessible.ButtonMenu
        Accessible.name: qsTr("Microphone input")
        Accessible.description: root.model.microphoneSelectionText

        onClicked: microphoneMenu.open()

        background: Rectangle {
            radius: Style.controlRadius
            color: Style.hoverFill
        }

        contentItem: RowLayout {
            spacing: 5

            Text {
                objectName: "microphoneSelection"
                Layout.fillWidth: true
                Layout.leftMargin: 7
                Layout.topMargin: 6
                Layout.bottomMargin: 6
                text: root.model.microphoneSelectionText
                font: Style.captionFont
                color: Style.primaryText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                Accessible.ignored: true
            }

            SymbolIcon {
                Layout.rightMargin: 7
                symbol: "chevron.down"
                color: Style.secondaryText
                size: 8
            }
        }

        SchemePopup {
            id: microphoneMenu

            objectName: "microphoneMenu"
            y: picker.height + 2
            padding: 4

            contentItem: Column {
                Repeater {
                    model: root.model.microphoneChoices

                    SchemeMenuItem {
                        required property var modelData

                        width: 220
                        text: modelData.title
                        checkable: true
                        checked: modelData.checked
                        enabled: modelData.enabled
                        Accessible.role: Accessible.MenuItem
                        Accessible.name: text
                        onClicked: {
                            microphoneMenu.close()
                            root.model.selectMicrophone(modelData.value)
                        }
                    }
                }
            }
        }
    }

    Text {
        objectName: "microphoneWarning"
        Layout.fillWidth: true
        visible: root.model.microphoneWarning.length > 0
        text: root.model.microphoneWarning
        font: Style.caption2Font
        color: Style.orangeText
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    component RecordingButton: SchemeButton {
        id: recordingButton

        property string systemImage
        property color tint: Style.accent
        property string help

        focusRadius: Style.controlRadius
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        enabled: root.model.recordingButtonsEnabled
        font: Style.captionFont
        hoverEnabled: true
        ToolTip.visible: hovered && help.length > 0
        ToolTip.text: help
        ToolTip.delay: 600

        contentItem: RowLayout {
            spacing: 4

            Item {
                Layout.fillWidth: true
            }

            SymbolIcon {
                symbol: recordingButton.systemImage
                color: recordingButton.enabled ? recordingButton.tint : Style.secondaryText
                size: 10
            }

            Text {
                text: recordingButton.text
                font: recordingButton.font
                color: recordingButton.enabled ? Style.readable(recordingButton.tint) : Style.secondaryText
                Accessible.ignored: true
            }

            Item {
                Layout.fillWidth: true
            }
        }

        // Nothing records: the button is drawn as one that cannot be used, without its tint.
        background: Rectangle {
            radius: Style.controlRadius
            color: recordingButton.enabled
                   ? Qt.rgba(recordingButton.tint.r, recordingButton.tint.g, recordingButton.tint.b,
                             recordingButton.down ? 0.24 : 0.14)
                   : Style.insetFill
            border.width: 1
            border.color: recordingButton.enabled
                          ? Qt.rgba(recordingButton.tint.r, recordingButton.tint.g, recordingButton.tint.b, 0.25)
                          : Style.cardStroke
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 6

        RecordingButton {
            objectName: "muteButton"
            text: root.model.muteTitle
            systemImage: root.model.muteSymbol
            tint: root.model.showsMutedMicrophone ? Style.orange : Style.accent
            help: root.model.muteHelp
            Accessible.name: root.model.muteAccessibleName
            Accessible.description: root.model.muteAccessibleValue
            onClicked: root.model.toggleMute()
        }

        RecordingButton {
            objectName: "pauseButton"
            text: root.model.pauseTitle
            systemImage: root.model.pauseSymbol
            tint: Style.primaryText
            help: root.model.pauseHelp
            Accessible.name: root.model.pauseAccessibleName
            onClicked: root.model.togglePause()
        }
    }
}
