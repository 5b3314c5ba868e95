// The settings window's navigation: the pages in the groups Core, Workspace and App, each row the
// tab's symbol and title; a click selects the page, and the row of the page the window shows (chosen
// here or asked for elsewhere) is highlighted. From the keyboard the list is one stop of the Tab
// chain, at the shown page's row; the arrow keys (Home and End too) select the neighbouring page and
// the focus goes with the selection, after a click as after Tab. A screen reader's Press selects a row.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: sidebar

    required property SettingsRootModel root

    color: Style.sidebarFill

    // Set while an arrow key moves the selection, so that the newly selected row takes the focus.
    property bool movingFromKeys: false

    function step(rows) {
        sidebar.movingFromKeys = true
        sidebar.root.selectAdjacentTab(rows)
        sidebar.movingFromKeys = false
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Text {
            objectName: "navigationTitle"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.topMargin: 14
            Layout.bottomMargin: 4
            text: "Settings"
            font: Style.headlineFont
            color: Style.primaryText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        ListView {
            id: list

            objectName: "pages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: sidebar.root.sidebar
            Accessible.role: Accessible.List
            Accessible.name: "Settings pages"
            // One stop of the Tab chain: the shown page's row takes the focus (see the rows).
            activeFocusOnTab: true
            keyNavigationEnabled: false

            // A group's heading stands above its first row. Each entry is a focus scope of its own:
            // the list gives the focus to its current entry, which hands it to its row.
            delegate: FocusScope {
                id: entry

                required property int index
                required property string tab
                required property string title
                required property string symbol
                required property string section
                required property bool startsSection

                width: ListView.view.width
                height: column.height

                Column {
                    id: column

                    width: parent.width

                    Text {
                        objectName: "heading-" + entry.section
                        visible: entry.startsSection
                        width: parent.width
                        leftPadding: 14
                        topPadding: 12
                        bottomPadding: 4
                        text: entry.section
                        font: Style.footnoteSemibold
                        color: Style.secondaryText
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }

                    ItemDelegate {
                        id: row

                        readonly property bool selected: sidebar.root.selectedTab === entry.tab
                        // The row the Tab chain stops at: the shown page's, also when none is selected.
                        readonly property bool current: sidebar.root.pageTab === entry.tab

                        objectName: "row-" + entry.tab
                        width: parent.width
                        text: entry.title
                        leftInset: 6
                        rightInset: 6
                        leftPadding: 14
                        topPadding: 6
                        bottomPadding: 6
                        highlighted: selected
                        Accessible.role: Accessible.ListItem
                        Accessible.name: entry.title
                        Accessible.selectable: true
                        Accessible.selected: selected
                        Accessible.onPressAction: sidebar.root.selectedTab = entry.tab
                        // No row is a Tab stop of its own: the list is, and its current entry (this
                        // one's, kept as the list's current index) hands the focus to this row.
                        focusPolicy: Qt.ClickFocus
                        focus: current
                        onClicked: sidebar.root.selectedTab = entry.tab
                        Component.onCompleted: if (current) list.currentIndex = entry.index
                        onCurrentChanged: {
                            if (current)
                                list.currentIndex = entry.index
                            if (current && sidebar.movingFromKeys) {
                                // The focus ring shows on the new row as it did after Tab.
                                row.forceActiveFocus(Qt.TabFocusReason)
                                list.positionViewAtIndex(entry.index, ListView.Contain)
                            }
                        }
                        Keys.onUpPressed: sidebar.step(-1)
                        Keys.onDownPressed: sidebar.step(1)
                        Keys.onPressed: (event) => {
                            if (event.key === Qt.Key_Home || event.key === Qt.Key_End) {
                                sidebar.step(event.key === Qt.Key_Home ? -list.count : list.count)
                                event.accepted = true
                            }
                        }

                        background: Rectangle {
                            radius: Style.controlRadius
                            color: row.selected ? Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.18)
                                                : row.hovered ? Style.hoverFill
                                                              : "transparent"

                            FocusRing {
                                shown: row.visualFocus
                                targetRadius: Style.controlRadius
                            }
                        }

                        contentItem: RowLayout {
                            spacing: 8

                            SymbolIcon {
                                symbol: entry.symbol
                                size: Style.symbolSize(13)
                                color: row.selected ? Style.accentText : Style.secondaryText
                            }

                            Text {
                                Layout.fillWidth: true
                                text: entry.title
                                font: Style.bodyFont
                                color: Style.primaryText
                                elide: Text.ElideRight
                                Accessible.ignored: true
                            }
                        }
                    }
                }
            }
        }

        // Where no tray icon shows, the window is the application: the tray menu's quit is at the
        // foot of its navigation.
        SettingsHoverButton {
            objectName: "quitButton"
            visible: sidebar.root.offersQuit
            Layout.leftMargin: 8
            Layout.topMargin: 6
            Layout.bottomMargin: 10
            text: "Quit Murmelvane"
            systemImage: "power"
            ToolTip.visible: hovered
            ToolTip.text: "Quit Murmelvane (Ctrl+Q)"
            ToolTip.delay: 600
            Accessible.description: "Ctrl+Q"
            onClicked: sidebar.root.quit()
        }
    }
}
