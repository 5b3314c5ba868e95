// The settings pages' small text button: secondary at rest; hovered while enabled, it takes the
// tint (red when destructive) on a capsule of the tint at 12 %, and the whole padded capsule is
// the target. Compact buttons are padded less.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

FocusButton {
    id: root
    focusRadius: height / 2

    property color tint: Style.accent
    property bool isDestructive: false
    property bool compact: false
    // An optional symbol before the text.
    property string systemImage
    // How the text is cut when the button is laid out narrower than its text (not at all by default).
    property int elide: Text.ElideNone
    readonly property bool active: enabled && hovered
    readonly property color hoverColor: isDestructive ? Style.red : tint
    readonly property color foreground: active ? Style.readable(hoverColor) : Style.secondaryText

    hoverEnabled: true
    font: Style.footnoteFont
    leftPadding: compact ? 6 : 8
    rightPadding: compact ? 6 : 8
    topPadding: compact ? 3 : 4
    bottomPadding: compact ? 3 : 4
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Accessible.name: text

    background: Rectangle {
        objectName: "capsule"
        radius: height / 2
        color: Qt.rgba(root.hoverColor.r, root.hoverColor.g, root.hoverColor.b, root.active ? 0.12 : 0)
        Behavior on color {
            ColorAnimation {
                duration: Style.hoverDuration
                easing.type: Easing.InOutQuad
            }
        }
    }

    contentItem: RowLayout {
        spacing: 4

        SymbolIcon {
            visible: root.systemImage.length > 0
            symbol: root.systemImage
            size: Style.symbolSize(root.font.pixelSize)
            color: root.foreground
        }

        Text {
            objectName: "label"
            Layout.fillWidth: root.elide !== Text.ElideNone
            elide: root.elide
            text: root.text
            font: root.font
            color: root.foreground
            Accessible.ignored: true
        }
    }
}
