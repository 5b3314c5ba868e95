// The recorder bar's microphone menu: its label shows the microphone in use (or "Muted") with its
// live level; the menu offers the system default, each input device (the selection checked) and
// the mute toggle. Orange while muted.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQml
import Murmelvane

AbstractButton {
    id: root

    required property OverlayRecorderModel model
    readonly property bool muted: model.isMicrophoneMuted

    hoverEnabled: true
    ToolTip.visible: hovered && !menu.visible
    ToolTip.text: model.microphoneHelp
    ToolTip.delay: 600
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: model.microphoneAccessibleName
    // How far an open menu reaches below the button: the bar's window grows to show it.
    readonly property real menuBottom: menu.visible ? root.height + 4 + menu.height : 0

    onClicked: menu.popup(root, 0, root.height + 4)

    background: Rectangle {
        radius: 6
        color: root.muted ? Qt.rgba(Style.orange.r, Style.orange.g, Style.orange.b, 0.72) : Style.overlayControlFill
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
            color: Qt.rgba(1, 1, 1, 0.72)
        }
    }

    Menu {
        id: menu

        objectName: "microphoneMenu"
        // Not pushed inside the bar's small window, which grows to hold it instead.
        margins: -1

        // The system default, a separator, then the devices: the choices go in around it.
        Instantiator {
            model: root.model.microphoneChoices

            delegate: MenuItem {
                required property var modelData
                required property int index

                objectName: "microphoneChoice" + index
                text: modelData.title
                checkable: true
                checked: modelData.checked
                Accessible.name: text
                onTriggered: root.model.selectMicrophone(modelData.value)
            }
            onObjectAdded: (index, item) => menu.insertItem(index + (index > 0 ? 1 : 0), item as MenuItem)
            onObjectRemoved: (index, item) => menu.removeItem(item as MenuItem)
        }

        MenuSeparator {}

        MenuSeparator {}

        MenuItem {
            objectName: "muteItem"
            text: root.model.muteTitle
            icon.source: Style.symbolSource(root.model.muteSymbol)
            Accessible.name: text
            onTriggered: root.model.toggleMute()
        }
    }
}
