// The recorder bar's microphone menu: its label shows the microphone in use (or "Muted") with its
// live level; the menu offers the system default, each input device (the selection checked) and
// the mute toggle. Orange while muted.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

FocusButton {
    id: root
    focusRadius: Style.controlRadius

    required property OverlayRecorderModel model
    readonly property bool muted: model.isMicrophoneMuted

    hoverEnabled: true
    ToolTip.visible: hovered && !microphoneMenu.visible
    ToolTip.text: model.microphoneHelp
    ToolTip.delay: 600
    accessibleRole: Accessible.ButtonMenu
    Accessible.name: model.microphoneAccessibleName
    // How far an open menu reaches below the button: the bar's window grows to show it.
    readonly property real menuBottom: microphoneMenu.visible ? root.height + 4 + microphoneMenu.implicitHeight : 0

    onClicked: microphoneMenu.open()

    background: Rectangle {
        radius: Style.controlRadius
        color: root.muted ? Style.orangeFill : Style.overlayControlFill
        border.width: 1
        border.color: root.muted ? Qt.rgba(Style.orange.r, Style.orange.g, Style.orange.b, 0.9) : Style.whiteFill22
    }

    contentItem: RowLayout {
        spacing: 5

        SymbolIcon {
            Layout.leftMargin: 7
            symbol: root.model.microphoneSymbol
            size: Style.symbolSize(10)
            color: "white"
        }

        Text {
            objectName: "microphoneLabel"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: root.model.microphoneLabel
            font: Style.font(10, Font.DemiBold)
            color: "white"
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.ignored: true
        }

        MicrophoneLevelIndicator {
            objectName: "microphoneLevel"
            lit: root.model.microphoneLitBars
        }

        SymbolIcon {
            Layout.rightMargin: 7
            symbol: "chevron.down"
            size: Style.symbolSize(7)
            color: Style.panelSecondaryText
        }
    }

    component Choice: SchemeMenuItem {
        required property var modelData

        width: 240
        text: modelData.title
        checkable: true
        checked: modelData.checked
        Accessible.role: Accessible.MenuItem
        Accessible.name: text
    }

    function choose(value: string) {
        microphoneMenu.close()
        root.model.selectMicrophone(value)
    }

    // The menu: the system default, a separator, the devices, a separator, the mute toggle.
    SchemePopup {
        id: microphoneMenu

        objectName: "microphoneMenu"
        // Not pushed inside the bar's small window, which grows to hold it instead.
        margins: -1
        padding: 4
        x: 0
        y: root.height + 4

        contentItem: Column {
            Repeater {
                model: root.model.microphoneDefaultChoice

                Choice {
                    objectName: "microphoneChoice0"
                    onClicked: root.choose(modelData.value)
                }
            }

            SchemeMenuSeparator {
                width: 240
            }

            Repeater {
                model: root.model.microphoneDeviceChoices

                Choice {
                    onClicked: root.choose(modelData.value)
                }
            }

            SchemeMenuSeparator {
                width: 240
            }

            SchemeMenuItem {
                objectName: "muteItem"
                width: 240
                text: root.model.muteTitle
                icon.source: Style.symbolSource(root.model.muteSymbol, Style.primaryText)
                Accessible.role: Accessible.MenuItem
                Accessible.name: text
                onClicked: {
                    microphoneMenu.close()
                    root.model.toggleMute()
                }
            }
        }
    }
}
