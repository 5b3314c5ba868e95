// The rename sheet (430 wide): the heading, the title field (Return renames when a rename makes
// sense), the calendar notice when the linked event's title differs, Cancel (Escape) and Rename.
// While the page renames, the field and the buttons are disabled and the sheet stays up.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

SchemeDialog {
    id: root

    required property RecapSessionActionsModel actions

    title: "Rename this meeting"
    parent: Overlay.overlay
    padding: 20
    width: 430
    closePolicy: actions.isRenamingSheetSession ? Popup.NoAutoClose : Popup.CloseOnEscape

    readonly property bool shown: actions.isRenameSheetOpen
    onShownChanged: shown ? open() : close()
    // The title is selected as the field takes the keys, so that typing replaces it. The sheet
    // opens as the page tells that it does, which may come before the title it shows reaches the
    // field (and a new text drops a selection): the field is focused once both have come.
    onOpened: titleFocuser.restart()

    Timer {
        id: titleFocuser
        interval: 0
        onTriggered: {
            if (!root.opened)
                return
            titleField.forceActiveFocus()
            titleField.selectAll()
        }
    }
    onClosed: if (shown) actions.cancelRename()

    ColumnLayout {
        anchors.fill: parent
        spacing: 14

        RowLayout {
            spacing: 12
            Rectangle {
                Layout.alignment: Qt.AlignTop
                implicitWidth: 30
                implicitHeight: 30
                radius: Style.rowRadius
                color: Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.10)
                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: "pencil"
                    size: 16
                    color: Style.accentText
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    objectName: "renameHeading"
                    text: "Rename this meeting"
                    font: Style.headlineFont
                    color: Style.primaryText
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: "Used in the list, the folder name, and the file names."
                    font: Style.footnoteFont
                    color: Style.secondaryText
                    Accessible.name: text
                }
            }
        }

        SchemeTextField {
            id: titleField
            objectName: "renameField"
            Layout.fillWidth: true
            placeholderText: "Meeting title"
            text: root.actions.renameTitleText
            enabled: !root.actions.isRenamingSheetSession
            Accessible.name: "Meeting title"
            onTextEdited: root.actions.renameTitleText = text
            onAccepted: if (root.actions.canRename) root.actions.submitRename()
        }

        RowLayout {
            objectName: "calendarNotice"
            visible: root.actions.renameCalendarNotice.length > 0
            Layout.fillWidth: true
            spacing: 6
            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                symbol: "calendar"
                size: 11
                color: Style.secondaryText
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: root.actions.renameCalendarNotice
                font: Style.captionFont
                color: Style.secondaryText
                Accessible.name: text
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item {
                Layout.fillWidth: true
            }
            SchemeButton {
                objectName: "renameCancel"
                text: "Cancel"
                enabled: !root.actions.isRenamingSheetSession
                Accessible.name: text
                onClicked: root.actions.cancelRename()
            }
            SchemeButton {
                objectName: "renameButton"
                text: root.actions.isRenamingSheetSession ? "Renaming" : "Rename"
                icon.source: root.actions.isRenamingSheetSession ? Style.symbolSource("clock", Style.secondaryText) : ""
                highlighted: true
                enabled: root.actions.canRename && !root.actions.isRenamingSheetSession
                Accessible.name: text
                onClicked: root.actions.submitRename()
            }
        }
    }
}
