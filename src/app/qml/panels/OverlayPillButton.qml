// The floating panels' capsule button: a glowing dot or a symbol before a short title that is
// never cut (a long title widens the pill). A dot wins over a symbol. The role decides the colours
// ("primary" in `roleColor`, "quiet", "neutral", "destructive"); hovering changes them. A tooltip
// only when `help` is given, in a window of its own below the panel (PanelToolTip).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

FocusButton {
    id: root
    focusRadius: height / 2

    property string title
    property string systemImage
    // No dot unless a colour is given.
    property color dotColor: "transparent"
    property string role: "neutral"
    property color roleColor: "white"
    property int fontWeight: Font.Normal
    // No tooltip unless a text (even an empty one) is given.
    property var help: undefined
    readonly property var look: Style.overlayPillButtonLook(role, hovered, roleColor)
    readonly property bool showsDot: dotColor.a > 0

    text: title
    hoverEnabled: true
    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    readonly property alias tip: tip
    Accessible.name: title

    PanelToolTip {
        id: tip

        owner: root
        text: root.help === undefined || root.help === null ? "" : root.help
        hovered: root.hovered && root.help !== undefined && root.help !== null
    }

    background: Rectangle {
        objectName: "fill"
        radius: height / 2
        color: root.look.fill
        border.width: 1
        border.color: root.look.outline
        Behavior on color {
            ColorAnimation {
                duration: Style.hoverDuration
                easing.type: Easing.InOutQuad
            }
        }
    }

    contentItem: RowLayout {
        spacing: 4

        Item {
            objectName: "dot"
            visible: root.showsDot
            implicitWidth: 6
            implicitHeight: 6

            SoftShadow {
                anchors.fill: parent
                cornerRadius: Style.trackRadius
                color: Qt.rgba(root.dotColor.r, root.dotColor.g, root.dotColor.b, root.dotColor.a * 0.8)
                blur: 3
            }

            Rectangle {
                anchors.fill: parent
                radius: Style.trackRadius
                color: root.dotColor
            }
        }

        SymbolIcon {
            objectName: "symbol"
            visible: !root.showsDot && root.systemImage.length > 0
            symbol: visible ? root.systemImage : ""
            size: Style.symbolSize(8)
            color: root.look.content
        }

        Text {
            objectName: "title"
            text: root.title
            font: Style.font(11, root.fontWeight)
            color: root.look.content
            maximumLineCount: 1
            Accessible.ignored: true
        }
    }
}
