// One recording folder on the Cloud Sync page: local or routed, with the menu that keeps it local,
// routes it to a destination or starts the Drive folder picker. The menu takes no change while a
// folder selection is pending.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: root

    required property CloudSyncSettingsModel page
    required property string slug
    required property string name
    required property string pathPreview
    required property bool isRouted
    required property string destinationId
    required property string routeLabel
    required property string routeHelp

    // "Choose Drive folder..." is about to start the picker's wait from the route button.
    signal choosingDriveFolder(Item opener)

    readonly property color tone: isRouted ? Style.green : Style.primaryText
    readonly property color labelColor: isRouted ? Style.green : Style.secondaryText

    objectName: "folder " + name
    implicitHeight: row.implicitHeight + 20
    radius: Style.chipRadius
    color: Qt.rgba(tone.r, tone.g, tone.b, isRouted ? 0.055 : 0.035)
    border.width: 1
    border.color: Qt.rgba(tone.r, tone.g, tone.b, isRouted ? 0.20 : 0.06)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        CloudSyncIconTile {
            symbol: root.isRouted ? "folder.fill.badge.gearshape" : "folder"
            tint: root.isRouted ? Style.green : Style.secondaryText
            color: root.isRouted ? Qt.rgba(Style.green.r, Style.green.g, Style.green.b, 0.10)
                                 : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.05)
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "name"
                text: root.name
                font: Style.footnoteSemibold
                color: Style.primaryText
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "pathPreview"
                Layout.fillWidth: true
                text: root.pathPreview
                font: Style.captionMonospacedFont
                color: Style.secondaryText
                elide: Text.ElideMiddle
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Item {
            implicitWidth: 12
        }

        FocusButton {
            id: routeButton
            objectName: "routeMenu"
            enabled: root.page.canChangeRoutes
            hoverEnabled: true
            accessibleRole: Accessible.ButtonMenu
            Accessible.name: root.name + ": " + root.routeLabel
            Accessible.description: root.routeHelp
            ToolTip.text: root.routeHelp
            ToolTip.visible: hovered
            opacity: enabled ? 1 : 0.5
            onClicked: {
                const bottom = routeButton.mapToItem(null, 0, routeButton.height).y + routeMenu.implicitHeight;
                routeMenu.y = bottom > routeButton.Window.height ? -routeMenu.implicitHeight : routeButton.height;
                routeMenu.open();
            }
            contentItem: RowLayout {
                spacing: 5
                SymbolIcon {
                    symbol: root.isRouted ? "icloud.and.arrow.up" : "lock"
                    size: Style.symbolSize(11)
                    color: root.labelColor
                }
                Text {
                    text: root.routeLabel
                    font: Style.footnoteSemibold
                    color: Style.readable(root.labelColor)
                    Accessible.ignored: true
                }
                SymbolIcon {
                    symbol: "chevron.down"
                    size: 9
                    color: Style.readable(root.labelColor)
                }
            }

            SchemePopup {
                id: routeMenu
                objectName: "routePopup"
                // Right-aligned under the button (above it where the window ends below: see onClicked).
                x: routeButton.width - width

                padding: 4
                implicitWidth: 240

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 0
                    SchemeMenuItem {
                        objectName: "localOnly"
                        Layout.fillWidth: true
                        text: "Local only"
                        checkable: true
                        checked: !root.isRouted
                        Accessible.name: text
                        onTriggered: {
                            root.page.setRoute(root.slug, "");
                            routeMenu.close();
                        }
                    }
                    SchemeMenuSeparator {
                        visible: destinationItems.count > 0
                        Layout.fillWidth: true
                    }
                    Repeater {
                        id: destinationItems
                        model: root.page.destinations
                        delegate: SchemeMenuItem {
                            id: destinationItem
                            required property string destinationId
                            required property string name
                            objectName: "route " + name
                            Layout.fillWidth: true
                            text: name
                            checkable: true
                            checked: root.destinationId === destinationItem.destinationId
                            Accessible.name: text
                            onTriggered: {
                                root.page.setRoute(root.slug, destinationItem.destinationId);
                                routeMenu.close();
                            }
                        }
                    }
                    SchemeMenuSeparator {
                        Layout.fillWidth: true
                    }
                    SchemeMenuItem {
                        objectName: "chooseDriveFolder"
                        Layout.fillWidth: true
                        text: "Choose Drive folder..."
                        icon.source: Style.symbolSource("folder.badge.plus", Style.primaryText)
                        Accessible.name: text
                        onTriggered: {
                            root.choosingDriveFolder(routeButton);
                            root.page.chooseDriveFolder(root.slug);
                            routeMenu.close();
                        }
                    }
                }
            }
        }
    }
}
