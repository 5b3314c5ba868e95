// One row of the Recaps list: the recap or transcript symbol, the title (two lines at most) with
// the "Transcript" badge when there is no recap, the date, duration and provider, and the folder
// badge. Selected rows are filled with the accent colour. Its context menu shows the files and
// moves the session to the Trash.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

FocusButton {
    id: row

    required property string sessionId
    required property string title
    required property bool hasRecap
    required property string dateText
    required property string durationText
    required property string providerName
    required property string folderName
    required property bool isSelected
    // Its place in the list.
    required property int index
    property bool canTrash: true
    // Whether the list holds the focus from the keyboard: the selected row then wears the ring.
    property bool listFocused: false

    signal activated(string sessionID)
    signal revealRequested(string sessionID)
    signal trashRequested(string sessionID)

    hoverEnabled: true
    // The list is one stop of the Tab chain and its arrows move the selection: a row takes no focus.
    focusPolicy: Qt.NoFocus
    focusRadius: Style.rowRadius
    focusShown: isSelected && listFocused
    leftPadding: 8
    rightPadding: 8
    topPadding: 7
    bottomPadding: 7
    accessibleRole: Accessible.ListItem
    Accessible.name: title + (hasRecap ? "" : ", transcript only") + ", " + dateText
    Accessible.selected: isSelected
    // The list keeps the keys and its arrows move the selection: a screen reader follows the
    // selected row while the list has them.
    Accessible.focusable: true
    Accessible.focused: isSelected && listFocused
    Accessible.onFocusedChanged: if (Accessible.focused) AccessibleNotices.focusCame(row)
    Accessible.onSelectedChanged: AccessibleNotices.selectionChanged(row)
    onClicked: activated(sessionId)

    readonly property color facts: isSelected ? Style.onFillSecondaryText : Style.secondaryText

    component Badge: Label {
        id: badge
        property bool selected: false
        font: Style.captionFont
        leftPadding: 6
        rightPadding: 6
        topPadding: 1
        bottomPadding: 1
        color: selected ? Style.onFillText : Style.secondaryText
        Accessible.name: text
        background: Rectangle {
            radius: height / 2
            color: badge.selected ? Style.alpha(Style.onFillText, 0.1)
                                   : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.055)
        }
    }

    background: Rectangle {
        radius: Style.rowRadius
        color: row.isSelected ? Style.accentFill
                              : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, row.hovered ? 0.05 : 0.018)
        border.width: 1
        border.color: row.isSelected ? Style.alpha(Style.onFillText, 0.18)
                                     : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.04)
    }

    contentItem: RowLayout {
        spacing: 8

        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 2
            symbol: row.hasRecap ? "doc.text.fill" : "doc.plaintext"
            size: 14
            color: row.isSelected ? Style.onFillText : row.hasRecap ? Style.accentText : Style.secondaryText
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Label {
                    objectName: "rowTitle"
                    Layout.fillWidth: true
                    text: row.title
                    font: Style.footnoteSemibold
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    color: row.isSelected ? Style.onFillText : Style.primaryText
                    Accessible.ignored: true
                }
                Badge {
                    visible: !row.hasRecap
                    text: "Transcript"
                    selected: row.isSelected
                }
            }

            RowLayout {
                spacing: 5
                Label {
                    text: row.dateText
                    font: Style.captionFont
                    color: row.isSelected ? Style.onFillSecondaryText : Style.secondaryText
                    Accessible.ignored: true
                }
                Label {
                    visible: row.durationText.length > 0
                    text: "· " + row.durationText
                    font: Style.captionFont
                    color: row.facts
                    Accessible.ignored: true
                }
                Label {
                    visible: row.providerName.length > 0
                    Layout.fillWidth: true
                    text: "· " + row.providerName
                    elide: Text.ElideRight
                    font: Style.captionFont
                    color: row.facts
                    Accessible.ignored: true
                }
            }

            Badge {
                visible: row.folderName.length > 0
                text: row.folderName
                selected: row.isSelected
            }
        }
    }

    // The row's menu under it, for the keyboard's Menu key (and Shift+F10) on the list.
    function openMenu() {
        rowMenu.popup(row, 0, row.height)
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: rowMenu.popup()
    }

    SchemeMenu {
        id: rowMenu
        SchemeMenuItem {
            text: "Show in Files"
            Accessible.name: text
            onTriggered: row.revealRequested(row.sessionId)
        }
        SchemeMenuSeparator {}
        SchemeMenuItem {
            text: "Move to Trash"
            enabled: row.canTrash
            Accessible.name: text
            onTriggered: row.trashRequested(row.sessionId)
        }
    }
}
