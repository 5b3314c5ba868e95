// The recording-folder menu: the selected folder's name (or "Folder") in a 112 × 22 capsule; the
// menu lists the folders with the selected one checked. Choosing the selected folder writes nothing.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

FocusButton {
    id: root
    focusRadius: Style.controlRadius

    required property OverlayRecorderModel model

    implicitWidth: 112
    implicitHeight: 22
    hoverEnabled: true
    accessibleRole: Accessible.ButtonMenu
    Accessible.name: qsTr("Recording folder: %1").arg(model.folderLabel)
    // How far an open menu reaches below the button: the bar's window grows to show it.
    readonly property real menuBottom: folderMenu.visible ? root.height + 4 + folderMenu.implicitHeight : 0

    onClicked: folderMenu.open()

    PanelToolTip {
        owner: root
        text: qsTr("Recording folder")
        hovered: root.hovered && !folderMenu.visible
    }

    background: Rectangle {
        radius: Style.controlRadius
        color: Style.overlayControlFill
        border.width: 1
        border.color: Style.whiteFill22
    }

    contentItem: RowLayout {
        spacing: 4

        Text {
            objectName: "folderLabel"
            Layout.leftMargin: 8
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: root.model.folderLabel
            font: Style.font(11, Font.DemiBold)
            color: "white"
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.ignored: true
        }

        SymbolIcon {
            Layout.rightMargin: 8
            symbol: "chevron.up.chevron.down"
            size: Style.symbolSize(9)
            color: "white"
        }
    }

    SchemePopup {
        id: folderMenu

        objectName: "folderMenu"
        // Not pushed inside the bar's small window, which grows to hold it instead.
        margins: -1
        padding: 4
        x: 0
        y: root.height + 4

        contentItem: Column {
            // Above the list, so that it shows however far the menu reaches.
            Text {
                objectName: "folderLimitNotice"
                visible: text.length > 0
                width: 200
                leftPadding: 8
                rightPadding: 8
                bottomPadding: 4
                text: root.model.folderLimitNotice
                font: Style.font(9)
                color: Style.secondaryText
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            // Only the rows in sight are made: the list may be long.
            ListView {
                objectName: "folderList"
                implicitWidth: 200
                implicitHeight: Math.min(contentHeight, 320)
                width: 200
                height: implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.model.folderOptions
                ScrollBar.vertical: ScrollBar {}

                delegate: SchemeMenuItem {
                    required property var model
                    required property int index

                    objectName: "folderChoice" + index
                    width: 200
                    text: model.name
                    checkable: true
                    checked: model.checked
                    Accessible.role: Accessible.MenuItem
                    Accessible.name: text
                    onClicked: {
                        folderMenu.close()
                        // The selected folder again writes nothing.
                        if (!model.checked)
                            root.model.selectFolder(model.slug)
                    }
                }
            }
        }
    }
}
