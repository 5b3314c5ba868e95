// The people editor sheet (460 wide): who was in the meeting, the entry row with the side menu
// and "Add", the suggestions ("Recent" or "Matches"), the error, and the regeneration section with
// its progress, "Regenerate recap" and "Done" (Return). Escape closes it; a running regeneration
// goes on after it closes.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

SchemeDialog {
    id: root
    objectName: "peopleSheet"

    required property SessionPeopleEditorModel editor
    signal done

    title: "People in this meeting"
    parent: Overlay.overlay
    padding: 18
    width: 460
    closePolicy: Popup.CloseOnEscape
    Component.onCompleted: open()
    onOpened: entry.forceActiveFocus()
    onClosed: root.done()

    ColumnLayout {
        anchors.fill: parent
        spacing: 14

        ColumnLayout {
            spacing: 3
            Text {
                objectName: "peopleHeading"
                text: "People in this meeting"
                font: Style.headlineFont
                color: Style.primaryText
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Label {
                Layout.fillWidth: true
                text: root.editor.sessionTitle
                elide: Text.ElideRight
                font: Style.captionFont
                color: Style.secondaryText
                Accessible.name: text
            }
        }

        SchemeMenuSeparator {
            Layout.fillWidth: true
        }

        Label {
            objectName: "nobody"
            visible: root.editor.people.count === 0
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            wrapMode: Text.WordWrap
            text: "Nobody attached yet. Add the people who were in this meeting so the recap knows who was talking."
            font: Style.footnoteFont
            color: Style.secondaryText
            Accessible.name: text
        }

        Rectangle {
            objectName: "peopleFrame"
            visible: root.editor.people.count > 0
            Layout.fillWidth: true
            implicitHeight: Math.min(peopleList.contentHeight + 4, 190)
            radius: Style.rowRadius
            color: Style.insetFill
            border.width: 1
            border.color: Style.cardStroke

            ListView {
                id: peopleList
                objectName: "peopleList"
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                anchors.topMargin: 2
                anchors.bottomMargin: 2
                clip: true
                model: root.editor.people
                ScrollBar.vertical: ScrollBar {}
                Accessible.role: Accessible.List
                Accessible.name: "People"
                delegate: ColumnLayout {
                    id: person
                    required property string display
                    required property string affiliation
                    required property bool isCalendar
                    required property string removeHelp
                    required property bool isLast
                    width: peopleList.width
                    spacing: 0
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 5
                        Layout.bottomMargin: 5
                        spacing: 8
                        SymbolIcon {
                            symbol: person.isCalendar ? "calendar" : "person.fill"
                            size: 11
                            color: Style.secondaryText
                        }
                        Label {
                            Layout.fillWidth: true
                            objectName: "personName"
                            text: person.display
                            elide: Text.ElideMiddle
                            font: Style.footnoteFont
                            color: Style.primaryText
                            Accessible.name: text
                        }
                        Label {
                            text: person.affiliation
                            font: Style.caption2Font
                            color: Style.secondaryText
                            Accessible.name: text
                        }
                        FocusButton {
                            implicitWidth: 16
                            implicitHeight: 16
                            hoverEnabled: true
                            Accessible.name: person.removeHelp
                            ToolTip.text: person.removeHelp
                            ToolTip.visible: hovered
                            contentItem: SymbolIcon {
                                symbol: "xmark.circle.fill"
                                size: 14
                                color: Style.secondaryText
                            }
                            onClicked: root.editor.remove(person.display)
                        }
                    }
                    Rectangle {
                        visible: !person.isLast
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: Style.cardStroke
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SchemeTextField {
                id: entry
                objectName: "personField"
                Layout.fillWidth: true
                placeholderText: "Name, email, or \"Name <email>\""
                text: root.editor.newPerson
                font: Style.footnoteFont
                Accessible.name: "Person to add"
                onTextEdited: root.editor.newPerson = text
                onAccepted: root.editor.addNewPerson()
            }
            SchemeComboBox {
                objectName: "affiliation"
                Layout.preferredWidth: 96
                textRole: "label"
                valueRole: "value"
                model: root.editor.sides
                currentIndex: root.editor.affiliationIndex
                Accessible.name: "Side: " + currentText
                ToolTip.text: "Auto decides from the email domain. A person with no email needs Internal or External."
                ToolTip.visible: hovered
                onActivated: root.editor.affiliation = currentValue
            }
            SchemeButton {
                objectName: "addPerson"
                text: "Add"
                enabled: root.editor.canAdd
                Accessible.name: text
                onClicked: root.editor.addNewPerson()
            }
        }

        ColumnLayout {
            visible: root.editor.suggestions.count > 0
            Layout.fillWidth: true
            spacing: 4
            Label {
                objectName: "suggestionsTitle"
                text: root.editor.suggestionsTitle
                font: Style.caption2Font
                color: Style.secondaryText
                Accessible.name: text
            }
            Flow {
                Layout.fillWidth: true
                spacing: 5
                Repeater {
                    model: root.editor.suggestions
                    delegate: FocusButton {
                        id: chip
                        focusRadius: height / 2
                        required property string suggestion
                        required property string help
                        leftPadding: 8
                        rightPadding: 8
                        topPadding: 3
                        bottomPadding: 3
                        hoverEnabled: true
                        Accessible.name: suggestion
                        Accessible.description: help
                        ToolTip.text: help
                        ToolTip.visible: hovered
                        background: Rectangle {
                            radius: height / 2
                            color: Style.insetFill
                            border.width: 1
                            border.color: Style.cardStroke
                        }
                        contentItem: Label {
                            text: chip.suggestion
                            font: Style.captionFont
                            color: Style.primaryText
                            Accessible.ignored: true
                        }
                        onClicked: root.editor.addSuggestion(suggestion)
                    }
                }
            }
        }

        RowLayout {
            objectName: "error"
            visible: root.editor.errorMessage.length > 0
            Layout.fillWidth: true
            spacing: 6
            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                symbol: "exclamationmark.triangle.fill"
                size: 12
                color: Style.orangeText
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: root.editor.errorMessage
                font: Style.footnoteFont
                color: Style.orangeText
                Accessible.name: text
            }
        }

        SchemeMenuSeparator {
            Layout.fillWidth: true
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 9
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                RowLayout {
                    objectName: "staleNotice"
                    visible: !root.editor.isRegenerating && root.editor.isStale
                    Layout.fillWidth: true
                    spacing: 6
                    SymbolIcon {
                        symbol: "exclamationmark.arrow.circlepath"
                        size: 12
                        color: Style.orangeText
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: "The recap does not include these changes"
                        font: Style.footnoteFont
                        color: Style.orangeText
                        Accessible.name: text
                    }
                }
                RowLayout {
                    objectName: "statusLine"
                    visible: !root.editor.isRegenerating && !root.editor.isStale && root.editor.statusMessage.length > 0
                    Layout.fillWidth: true
                    spacing: 6
                    SymbolIcon {
                        symbol: "checkmark.circle.fill"
                        size: 12
                        color: Style.greenText
                    }
                    Label {
                        Layout.fillWidth: true
                        text: root.editor.statusMessage
                        font: Style.footnoteFont
                        color: Style.greenText
                        Accessible.name: text
                    }
                }
                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 8
                }
                SchemeButton {
                    objectName: "regenerate"
                    text: "Regenerate recap"
                    enabled: root.editor.canRegenerate
                    Accessible.name: text
                    onClicked: root.editor.regenerate()
                }
                SchemeButton {
                    objectName: "done"
                    text: "Done"
                    highlighted: true
                    Accessible.name: text
                    onClicked: root.close()
                }
            }
            ColumnLayout {
                visible: root.editor.isRegenerating
                Layout.fillWidth: true
                spacing: 5
                ProgressBar {
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    value: root.editor.progressFraction
                    Accessible.name: "Regeneration progress"
                    palette.dark: Style.accent
                    palette.midlight: Style.cardStroke
                }
                Label {
                    objectName: "progressText"
                    Layout.fillWidth: true
                    text: root.editor.progressText
                    font: Style.captionFont
                    color: Style.secondaryText
                    Accessible.name: text
                }
            }
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.opened && !entry.activeFocus
        onActivated: root.close()
    }
}
