// The recorder bar's microphone menu: its label shows the microphone in use (or "Muted") with its
// live level; the menu offers the system default, each input device (the selection checked) and
// the mute toggle. Orange while muted. The menu is as wide as its longest entry within the room the
// bar's window has beside the button, and a name longer than that wraps rather than being cut.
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
    accessibleRole: Accessible.ButtonMenu
    Accessible.name: model.microphoneAccessibleName
    // How far an open menu reaches below the button: the bar's window grows to show it.
    readonly property real menuBottom: microphoneMenu.visible ? root.height + 4 + microphoneMenu.implicitHeight : 0

    // The width of the menu's entries, taken as it opens.
    property real entryWidth: 240

    PanelToolTip {
        owner: root
        text: root.model.microphoneHelp
        hovered: root.hovered && !microphoneMenu.visible
    }

    onClicked: {
        let widest = 0
        const entries = microphoneMenu.contentItem.children
        for (let i = 0; i < entries.length; ++i) {
            const entry = entries[i] as SchemeMenuItem
            if (entry)
                widest = Math.max(widest, entry.implicitWidth)
        }
        const room = root.Window.width - root.mapToItem(null, 0, 0).x - 2 * microphoneMenu.padding - 2
        root.entryWidth = Math.max(240, Math.min(widest, room))
        microphoneMenu.open()
    }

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
        id: choice

        required property var modelData

        width: root.entryWidth
        text: modelData.title
        checkable: true
        checked: modelData.checked
        Accessible.role: Accessible.MenuItem
        Accessible.name: text

        // The stock entry's text, wrapping where the menu is narrower than it.
        contentItem: Text {
            readonly property real indicatorPadding: choice.indicator ? choice.indicator.width + choice.spacing : 0

            objectName: "choiceText"
            leftPadding: choice.mirrored ? 0 : indicatorPadding
            rightPadding: choice.mirrored ? indicatorPadding : 0
            text: choice.text
            font: choice.font
            color: choice.palette.windowText
            wrapMode: Text.Wrap
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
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
                width: root.entryWidth
            }

            Repeater {
                model: root.model.microphoneDeviceChoices

                Choice {
                    onClicked: root.choose(modelData.value)
                }
            }

            SchemeMenuSeparator {
                width: root.entryWidth
            }

            SchemeMenuItem {
                objectName: "muteItem"
                width: root.entryWidth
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
