// The glossary editor, a section of the AI page and of the Dictation page: the term count, the
// save status, "Reload" and "Show File", the editor with its example lines while it is blank, the
// help line and the hint on how many terms the loaded Whisper model's prompt holds. It reads the
// file when it comes on screen and writes a pending edit at once when it leaves. A file that could
// not be read is offered to be replaced, never written over on its own.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property GlossaryEditorModel model

    spacing: 10

    onVisibleChanged: visible ? model.load() : model.flushPendingSave()
    Component.onCompleted: if (visible) model.load()
    Component.onDestruction: model.flushPendingSave()

    SettingsSubsectionHeader {
        Layout.fillWidth: true
        title: "Glossary"
        subtitle: "Preferred spelling for names, companies, products and acronyms"
        systemImage: "text.book.closed"
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            RowLayout {
                spacing: 4

                SymbolIcon {
                    symbol: "textformat.abc"
                    size: Style.symbolSize(Style.footnoteSemibold.pixelSize)
                    color: count.color
                }

                Text {
                    id: count

                    objectName: "termCount"
                    text: root.model.termCountText
                    font: Style.footnoteSemibold
                    color: root.model.termCount > 0 ? Style.primaryText : Style.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Item {
                Layout.fillWidth: true
            }

            Text {
                objectName: "status"
                text: root.model.statusText
                font: Style.captionFont
                color: root.model.saveState === GlossaryEditorModel.Saving ? Style.orangeText
                     : root.model.saveState === GlossaryEditorModel.Failed || root.model.fileUnreadable ? Style.red
                     : Style.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            SettingsHoverButton {
                objectName: "replace"
                visible: root.model.fileUnreadable
                text: "Replace File"
                compact: true
                onClicked: root.model.replaceFile()
            }

            SettingsHoverButton {
                objectName: "reload"
                text: "Reload"
                systemImage: "arrow.clockwise"
                compact: true
                onClicked: root.model.load()
            }

            SettingsHoverButton {
                objectName: "showFile"
                text: "Show File"
                systemImage: "folder"
                compact: true
                onClicked: root.model.showFile()
            }
        }

        Item {
            objectName: "editorBox"
            Layout.fillWidth: true
            implicitHeight: Math.max(150, editor.implicitHeight)

            // Outlined, as a field: the inset fill alone hardly stands off the card.
            Rectangle {
                anchors.fill: parent
                radius: Style.rowRadius
                color: Style.insetFill
                border.width: 1
                border.color: editor.activeFocus ? Style.accent : Style.controlEdge
            }

            ScrollView {
                id: scroll

                anchors.fill: parent
                clip: true
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                ScrollBar.vertical: ScrollBar {
                    parent: scroll
                    x: scroll.width - width
                    height: scroll.availableHeight
                    Accessible.name: "Scroll the glossary"
                }

                TextArea {
                    id: editor

                    objectName: "editor"
                    text: root.model.text
                    font.family: Style.captionMonospacedFont.family
                    font.pixelSize: Style.bodyFont.pixelSize
                    color: Style.primaryText
                    selectionColor: Style.accent
                    selectedTextColor: "white"
                    wrapMode: TextEdit.Wrap
                    padding: 8
                    background: null
                    Accessible.name: "Glossary"
                    onTextChanged: if (text !== root.model.text) root.model.text = text
                    // One term a line, never a tab character: Tab and Shift+Tab go on to the
                    // neighbouring control, as in a one-line field.
                    Keys.onTabPressed: editor.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    Keys.onBacktabPressed: editor.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                }
            }

            Text {
                objectName: "placeholder"
                visible: root.model.showsPlaceholder
                x: 13
                y: 16
                text: root.model.placeholder
                font: editor.font
                color: Qt.rgba(Style.secondaryText.r, Style.secondaryText.g, Style.secondaryText.b, 0.6)
                Accessible.role: Accessible.StaticText
                Accessible.name: "Examples: " + text.replace(/\n/g, ", ")
            }

            Rectangle {
                anchors.fill: parent
                radius: Style.chipRadius
                color: "transparent"
                border.width: 1
                border.color: Style.cardStroke
            }
        }

        AINoteText {
            text: "One term per line. Used by dictation, meeting transcription and recaps, only to spell words that were actually said, never to add them."
        }

        AINoteText {
            objectName: "tokenHint"
            visible: text.length > 0
            text: root.model.tokenHint
            tone: "orange"
        }
    }
}
