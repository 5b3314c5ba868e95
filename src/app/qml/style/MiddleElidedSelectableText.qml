// One line of text that, too long for its width, shows its beginning and its end with an ellipsis
// in the middle (a folder's path keeps its root and its own name), and whose whole text can still
// be selected and copied: a press gives the whole line to select in, scrolled with the selection,
// until the line loses focus. The whole text is its accessible name and, while shortened, its
// tooltip.
import QtQuick
import QtQuick.Controls
import Murmelvane

Item {
    id: root

    property string text
    property font font: Style.captionFont
    property color color: Style.secondaryText
    // Whether the line shows shortened now.
    readonly property bool shortened: shown.truncated && !input.activeFocus

    implicitWidth: shown.implicitWidth
    implicitHeight: Math.max(shown.implicitHeight, input.implicitHeight)
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    ToolTip.visible: hover.hovered && root.shortened
    ToolTip.text: text
    ToolTip.delay: 500

    HoverHandler {
        id: hover
    }

    Text {
        id: shown
        objectName: "shownText"
        width: root.width
        anchors.verticalCenter: parent.verticalCenter
        visible: !input.activeFocus
        text: root.text
        textFormat: Text.PlainText
        font: root.font
        color: root.color
        elide: Text.ElideMiddle
        maximumLineCount: 1
        Accessible.ignored: true
    }

    TextInput {
        id: input
        objectName: "selectableText"
        width: root.width
        anchors.verticalCenter: parent.verticalCenter
        opacity: activeFocus ? 1 : 0
        text: root.text
        readOnly: true
        selectByMouse: true
        clip: true
        font: root.font
        color: root.color
        // Shortened again once left; the next press starts at the beginning.
        onActiveFocusChanged: if (!activeFocus) { deselect(); ensureVisible(0) }
        Accessible.ignored: true
    }
}
