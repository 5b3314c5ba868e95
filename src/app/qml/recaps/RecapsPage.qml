// The Recaps page: the header, the toolbar (search, folder menu, Refresh, Open folder), and the
// loading card, the empty card or the browser (the list beside the shown session's detail), with
// the delete confirmation, the three failure alerts and the two sheets. Ctrl+F focuses the
// search. The list is one stop of the Tab chain, before the shown session's actions: its arrows move
// the selection, Home and End go to the first and the last meeting, Delete asks to move the shown
// session to the Trash, and the Menu key (Shift+F10) opens the shown session's menu.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

FocusScope {
    id: root

    required property RecapsPageModel model
    // The list as it shows: its rows, the search, the folder menu and the shown row.
    readonly property RecapSessionFilterModel sessions: model.sessions
    // The page's body and the shown meeting; what a person does there.
    readonly property RecapSessionDetailModel detail: model.detail
    readonly property RecapSessionActionsModel actions: model.actions

    implicitWidth: 760
    implicitHeight: 720
    Component.onCompleted: root.model.pageShown()

    Shortcut {
        sequence: "Ctrl+F"
        onActivated: searchField.forceActiveFocus()
    }

    Shortcut {
        sequence: "Del"
        enabled: !searchField.activeFocus && root.detail.hasSelection && !root.actions.isDeleting
        onActivated: root.actions.requestTrashOfSelection()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 16

        SettingsPageHeader {
            Layout.fillWidth: true
            title: "Recaps"
            subtitle: "Read, search and copy meeting summaries"
            systemImage: "doc.text.magnifyingglass"
        }

        RowLayout {
            objectName: "toolbar"
            Layout.fillWidth: true
            spacing: 10

            // The search and the folder menu give way first, so that the toolbar fits the column of
            // the narrowest window with the folder menu shown: at their full widths it reached past
            // the column's margin and took the whole page with it.
            Rectangle {
                objectName: "searchBox"
                Layout.fillWidth: true
                Layout.minimumWidth: 120
                Layout.preferredWidth: 240
                Layout.maximumWidth: 240
                implicitHeight: 28
                radius: Style.rowRadius
                color: Style.insetFill
                // Outlined, as a field: the inset fill alone hardly stands off the page.
                border.width: 1
                border.color: searchField.activeFocus ? Style.accent : Style.controlEdge

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 6
                    spacing: 6

                    SymbolIcon {
                        symbol: "magnifyingglass"
                        size: Style.symbolSize(12)
                        color: Style.secondaryText
                    }

                    SchemeTextField {
                        id: searchField
                        objectName: "searchField"
                        Layout.fillWidth: true
                        placeholderText: "Search recaps"
                        text: root.sessions.searchText
                        font: Style.footnoteFont
                        background: null
                        Accessible.name: "Search recaps"
                        onTextEdited: root.sessions.searchText = text
                        Keys.onEscapePressed: {
                            root.sessions.clearSearch();
                            list.forceActiveFocus();
                        }
                    }

                    FocusButton {
                        objectName: "clearSearch"
                        visible: root.sessions.searchText.length > 0
                        implicitWidth: 16
                        implicitHeight: 16
                        Accessible.name: "Clear search"
                        ToolTip.text: "Clear search"
                        ToolTip.visible: hovered
                        hoverEnabled: true
                        contentItem: SymbolIcon {
                            symbol: "xmark.circle.fill"
                            size: 14
                            color: Style.secondaryText
                        }
                        onClicked: {
                            root.sessions.clearSearch();
                            list.forceActiveFocus();
                        }
                    }
                }
            }

            SettingsHoverButton {
                id: folderButton
                objectName: "folderMenuButton"
                visible: root.sessions.showsFolderMenu
                Layout.fillWidth: true
                Layout.minimumWidth: Math.min(100, implicitWidth)
                Layout.maximumWidth: Math.min(150, implicitWidth)
                systemImage: "folder"
                text: root.sessions.folderMenuLabel
                elide: Text.ElideRight
                Accessible.name: "Filter recaps by folder: " + text
                ToolTip.text: "Filter recaps by folder"
                ToolTip.visible: hovered
                onClicked: folderMenu.open()

                SchemePopup {
                    id: folderMenu
                    objectName: "folderMenu"
                    y: folderButton.height
                    padding: 4
                    implicitWidth: 220

                    ColumnLayout {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        spacing: 0

                        SchemeMenuItem {
                            objectName: "allFolders"
                            Layout.fillWidth: true
                            text: root.sessions.allFoldersLabel
                            checkable: true
                            checked: root.sessions.isAllFolders
                            Accessible.name: text
                            onTriggered: {
                                root.sessions.selectFolderFilter("__all_folders__");
                                folderMenu.close();
                            }
                        }

                        SchemeMenuSeparator {
                            Layout.fillWidth: true
                        }

                        Repeater {
                            model: root.sessions.folderOptions
                            delegate: SchemeMenuItem {
                                required property string name
                                required property string label
                                required property bool isChecked
                                Layout.fillWidth: true
                                text: label
                                checkable: true
                                checked: isChecked
                                Accessible.name: label
                                onTriggered: {
                                    root.sessions.selectFolderFilter(name);
                                    folderMenu.close();
                                }
                            }
                        }
                    }
                }
            }

            Item {
                Layout.fillWidth: true
            }

            SettingsHoverButton {
                objectName: "refresh"
                text: "Refresh"
                systemImage: "arrow.clockwise"
                enabled: !root.detail.isLoading
                onClicked: root.model.reload()
            }

            SettingsHoverButton {
                objectName: "openFolder"
                text: "Open folder"
                systemImage: "folder"
                onClicked: root.actions.openRecordingsFolder()
            }
        }

        Rectangle {
            objectName: "loadingCard"
            visible: root.detail.bodyState === "loading"
            Layout.fillWidth: true
            implicitHeight: 48
            radius: Style.cardRadius
            color: Style.cardFill

            RowLayout {
                anchors.fill: parent
                anchors.margins: 16
                spacing: 8
                BusyIndicator {
                    implicitWidth: 16
                    implicitHeight: 16
                    running: parent.visible
                    Accessible.name: "Loading"
                }
                Label {
                    Layout.fillWidth: true
                    text: "Loading recent recaps..."
                    font: Style.footnoteFont
                    color: Style.secondaryText
                    Accessible.name: text
                }
            }
        }

        Rectangle {
            objectName: "emptyCard"
            visible: root.detail.bodyState === "empty"
            Layout.fillWidth: true
            implicitHeight: emptyColumn.implicitHeight + 32
            radius: Style.cardRadius
            color: Style.cardFill
            border.width: 1
            border.color: Style.cardStroke

            ColumnLayout {
                id: emptyColumn
                anchors.fill: parent
                anchors.margins: 16
                spacing: 8
                RowLayout {
                    spacing: 6
                    SymbolIcon {
                        symbol: "doc.text"
                        size: Style.symbolSize(13)
                        color: Style.primaryText
                    }
                    Text {
                        text: "No recaps yet"
                        font: Style.subheadlineSemibold
                        color: Style.primaryText
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: "Record and process a meeting to generate recap.md. It will appear here automatically."
                    font: Style.footnoteFont
                    color: Style.secondaryText
                    Accessible.name: text
                }
                SettingsHoverButton {
                    text: "Open recordings folder"
                    systemImage: "folder"
                    onClicked: root.actions.openRecordingsFolder()
                }
            }
        }

        // Without the browser, the header, the toolbar and the card stay at the top.
        Item {
            visible: !browser.visible
            Layout.fillHeight: true
        }

        // The list and the shown session side by side. Only the list takes the keys: the session's
        // actions come after it in the Tab chain, and Shift+Tab goes back through them to it (a focus
        // scope round both took Tab back to the action last focused, and Shift+Tab past the list).
        Item {
            id: browser
            objectName: "browser"
            visible: root.detail.bodyState === "browser"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 420
            Layout.preferredHeight: 620
            Accessible.role: Accessible.Pane
            Accessible.name: "Recaps browser"
            onVisibleChanged: if (visible) list.forceActiveFocus()

            Rectangle {
                anchors.fill: parent
                radius: Style.cardRadius
                color: Style.cardFill
                border.width: 1
                border.color: Style.cardStroke
                clip: true

                RowLayout {
                    anchors.fill: parent
                    spacing: 0

                    // The list gives way to the shown session's actions in a narrow window.
                    ListView {
                        id: list
                        objectName: "sessionList"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 148
                        Layout.preferredWidth: 224
                        Layout.maximumWidth: 224
                        Layout.fillHeight: true
                        topMargin: 6
                        bottomMargin: 6
                        leftMargin: 6
                        rightMargin: 6
                        spacing: 2
                        clip: true
                        model: root.sessions
                        currentIndex: -1
                        keyNavigationEnabled: false
                        activeFocusOnTab: true
                        focus: true
                        // The selected meeting's row, while the list has made it. (A list of
                        // children is indexed: Qt 6.4 cannot iterate one with for…of.)
                        function selectedRow() {
                            const rows = list.contentItem.children
                            for (let i = 0; i < rows.length; ++i) {
                                const row = rows[i] as RecapSessionRow
                                if (row && row.isSelected)
                                    return row
                            }
                            return null
                        }
                        Keys.onUpPressed: {
                            root.sessions.moveSelection(-1)
                            revealer.restart()
                        }
                        Keys.onDownPressed: {
                            root.sessions.moveSelection(1)
                            revealer.restart()
                        }
                        Keys.onPressed: (event) => {
                            if (event.key === Qt.Key_Home || event.key === Qt.Key_End) {
                                const last = event.key === Qt.Key_End
                                root.sessions.moveSelectionToEnd(last ? 1 : -1)
                                if (last)
                                    list.positionViewAtEnd()
                                else
                                    list.positionViewAtBeginning()
                                event.accepted = true
                                return
                            }
                            // The selected row's menu (Show in Files, Move to Trash), as a right
                            // click opens it.
                            const menuKey = event.key === Qt.Key_Menu
                                            || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))
                            if (!menuKey)
                                return
                            const row = list.selectedRow()
                            if (row)
                                row.openMenu()
                            event.accepted = true
                        }
                        ScrollBar.vertical: ScrollBar {
                            policy: ScrollBar.AsNeeded
                        }
                        Accessible.role: Accessible.List
                        Accessible.name: "Meetings"
                        // The row the arrows chose is scrolled into sight once the list shows it
                        // chosen.
                        Timer {
                            id: revealer
                            interval: 0
                            onTriggered: {
                                const row = list.selectedRow()
                                if (row)
                                    list.positionViewAtIndex(row.index, ListView.Contain)
                            }
                        }
                        delegate: RecapSessionRow {
                            width: list.width - 12
                            listFocused: list.activeFocus
                            onActivated: sessionID => {
                                root.sessions.selectRow(sessionID);
                                list.forceActiveFocus();
                            }
                            onRevealRequested: sessionID => root.actions.revealRowInFiles(sessionID)
                            onTrashRequested: sessionID => root.actions.requestTrash(sessionID)
                            canTrash: !root.actions.isDeleting
                        }
                    }

                    Rectangle {
                        Layout.fillHeight: true
                        implicitWidth: 1
                        color: Style.cardStroke
                    }

                    Item {
                        Layout.fillWidth: true
                        // Room for the shown session's actions (People, Copy, More).
                        Layout.minimumWidth: detailPane.actionsWidth
                        Layout.fillHeight: true

                        RecapDetailPane {
                            id: detailPane
                            objectName: "detailPane"
                            anchors.fill: parent
                            visible: root.detail.hasSelection
                            detail: root.detail
                            actions: root.actions
                            searchFocused: searchField.activeFocus
                        }

                        ColumnLayout {
                            objectName: "noMatches"
                            anchors.centerIn: parent
                            visible: !root.detail.hasSelection
                            spacing: 8
                            SymbolIcon {
                                Layout.alignment: Qt.AlignHCenter
                                symbol: "magnifyingglass"
                                size: 18
                                color: Style.secondaryText
                            }
                            Label {
                                Layout.alignment: Qt.AlignHCenter
                                text: "No matching recaps"
                                font: Style.subheadlineSemibold
                                Accessible.name: text
                            }
                            Label {
                                Layout.alignment: Qt.AlignHCenter
                                text: "Try a different meeting title, folder or provider."
                                font: Style.footnoteFont
                                color: Style.secondaryText
                                Accessible.name: text
                            }
                            SettingsHoverButton {
                                Layout.alignment: Qt.AlignHCenter
                                visible: root.sessions.searchText.length > 0
                                text: "Clear search"
                                onClicked: root.sessions.clearSearch()
                            }
                        }
                    }
                }
            }
        }
    }

    RecapAlert {
        objectName: "deleteConfirmation"
        title: "Move this meeting to the Trash?"
        message: root.actions.deleteConfirmationMessage
        shown: root.actions.isConfirmingDelete
        acceptText: "Move to Trash"
        rejectText: "Cancel"
        destructive: true
        onAccepted: root.actions.confirmDelete()
        onRejected: root.actions.cancelDelete()
    }

    RecapAlert {
        objectName: "exportErrorAlert"
        title: "Export failed"
        message: root.actions.exportError
        shown: root.actions.exportError.length > 0
        acceptText: "OK"
        onAccepted: root.actions.dismissExportError()
        onRejected: root.actions.dismissExportError()
    }

    RecapAlert {
        objectName: "deleteErrorAlert"
        title: "Could not move to Trash"
        message: root.actions.deleteError
        shown: root.actions.deleteError.length > 0
        acceptText: "OK"
        onAccepted: root.actions.dismissDeleteError()
        onRejected: root.actions.dismissDeleteError()
    }

    RecapAlert {
        objectName: "driveRetryErrorAlert"
        title: "Drive upload failed"
        message: root.actions.driveRetryError
        shown: root.actions.driveRetryError.length > 0
        acceptText: "Fix Drive Connection"
        rejectText: "Cancel"
        onAccepted: {
            root.actions.dismissDriveRetryError();
            root.actions.openCloudSyncSettings();
        }
        onRejected: root.actions.dismissDriveRetryError()
    }

    RenameSessionSheet {
        objectName: "renameSheet"
        actions: root.actions
    }

    // One sheet per editor the model makes; the sheet goes with its editor.
    Component {
        id: peopleSheet
        SessionPeopleEditorSheet {
            id: sheet
            onDone: {
                root.actions.closePeopleEditor();
                sheet.destroy();
            }
        }
    }

    Connections {
        target: root.actions
        function onPeopleEditorChanged() {
            if (root.actions.peopleEditor !== null)
                peopleSheet.createObject(root, { editor: root.actions.peopleEditor });
        }
    }
}
