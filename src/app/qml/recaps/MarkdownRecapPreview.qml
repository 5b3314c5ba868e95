// The recap as the detail pane shows it: one block per line (blank, rule, heading, bullet or
// numbered item, paragraph), each line's inline Markdown drawn by a read-only, selectable text
// that loads nothing (the model escapes block starts, raw HTML and images). Links open only when
// the model finds them safe.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property RecapSessionDetailModel detail
    signal linkActivated(string link)

    spacing: 8

    component InlineText: TextEdit {
        id: inline
        required property string markdown
        Layout.fillWidth: true
        textFormat: TextEdit.MarkdownText
        text: markdown
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        color: Style.primaryText
        selectionColor: Style.accent
        Accessible.role: Accessible.StaticText
        Accessible.name: getText(0, length)
        onLinkActivated: link => root.linkActivated(link)
        // Links in the scheme's link colour: Markdown keeps the palette's of the moment it was read.
        onTextChanged: Style.colorLinks(inline.textDocument, Style.link)
        Component.onCompleted: Style.colorLinks(inline.textDocument, Style.link)
        Connections {
            target: Style
            function onSchemeChanged() {
                Style.colorLinks(inline.textDocument, Style.link);
            }
        }
        HoverHandler {
            cursorShape: inline.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
        }
    }

    Repeater {
        model: root.detail.previewBlocks
        delegate: ColumnLayout {
            id: block
            required property string kind
            required property int level
            required property int styleLevel
            required property string marker
            required property string source
            // The list markers by depth, each readable as text.
            readonly property var markerColors: [Style.accentText, Style.tealText, Style.purpleText, Style.secondaryText]
            readonly property var textOpacity: [1, 0.9, 0.82, 1]
            Layout.fillWidth: true
            spacing: 0

            Item {
                visible: block.kind === "blank"
                implicitHeight: 3
            }

            Item {
                visible: block.kind === "rule"
                Layout.fillWidth: true
                implicitHeight: 7
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 1
                    color: Style.cardStroke
                }
            }

            RowLayout {
                visible: block.kind === "heading"
                Layout.fillWidth: true
                Layout.topMargin: block.level === 1 ? 10 : block.level === 2 ? 12 : 8
                Layout.bottomMargin: block.level === 1 ? 6 : block.level === 2 ? 4 : 1
                spacing: 8
                Rectangle {
                    visible: block.level === 2
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 2
                    implicitWidth: 3
                    implicitHeight: 17
                    radius: Style.markRadius
                    color: Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.7)
                }
                InlineText {
                    objectName: block.kind === "heading" ? "heading" + block.level : ""
                    markdown: block.kind === "heading" ? block.source : ""
                    font: block.level === 1 ? Style.font(20, Font.Bold) : block.level === 2 ? Style.title3Semibold
                                                                                             : Style.headlineFont
                    color: block.level === 3 ? Style.secondaryText : Style.primaryText
                    Accessible.role: Accessible.Heading
                }
            }

            Rectangle {
                visible: block.kind === "heading" && block.level === 1
                Layout.fillWidth: true
                implicitHeight: 1
                color: Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.08)
            }

            RowLayout {
                visible: block.kind === "bullet" || block.kind === "numbered"
                Layout.fillWidth: true
                Layout.leftMargin: 18 * Math.min(block.level, 3)
                spacing: 8
                Label {
                    objectName: "marker"
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 3
                    Layout.minimumWidth: block.kind === "numbered" ? 20 : 10
                    Layout.maximumWidth: block.kind === "numbered" ? 1000 : 10
                    horizontalAlignment: block.kind === "numbered" ? Text.AlignRight : Text.AlignLeft
                    text: block.marker
                    font: block.styleLevel < 2 ? Style.font(11, Font.Bold) : Style.font(10, Font.Bold)
                    color: block.markerColors[block.styleLevel]
                    Accessible.ignored: true
                }
                InlineText {
                    markdown: block.kind === "bullet" || block.kind === "numbered" ? block.source : ""
                    font: block.styleLevel < 2 ? Style.bodyFont : Style.calloutFont
                    color: block.styleLevel === 3 ? Style.secondaryText
                                                  : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b,
                                                            block.textOpacity[block.styleLevel])
                }
            }

            InlineText {
                visible: block.kind === "paragraph"
                markdown: block.kind === "paragraph" ? block.source : ""
                font: Style.bodyFont
            }
        }
    }
}
