// One capture source as a small capsule: a dot in the status colour and a short label, filled in
// the status colour while the source has a problem, struck through while it is muted and healthy.
// Two looks: "overlay" (the recorder bar, compact) and "card" (the sidebar's card, the panel).
import QtQuick
import QtQuick.Controls
import Murmelvane

Rectangle {
    id: root

    property string label
    property string status: "off"
    property bool muted: false
    property string look: "card"
    // Shown in a floating panel (the recorder bar, the alarm panel) rather than in a window.
    property bool inFloatingPanel: overlayLook
    // The scheme the capsule is drawn in: the desktop's, or dark on a surface that is dark in either.
    property bool dark: Style.dark
    readonly property bool overlayLook: look === "overlay"
    readonly property bool problem: RecordingAlarmViews.isProblemStatus(status)
    readonly property color statusColor: Style.named[RecordingAlarmViews.statusColorName(status)]
    // A problem's capsule is filled deep enough for its white label.
    readonly property color problemFill: Style.namedFill[RecordingAlarmViews.statusColorName(status)]

    implicitWidth: row.implicitWidth + 2 * (overlayLook ? 3 : 6)
    implicitHeight: row.implicitHeight + 2 * (overlayLook ? 0.5 : 2)
    radius: height / 2
    color: problem ? problemFill : overlayLook ? Style.alpha(Style.panelInk, 0.08) : "transparent"
    border.width: !overlayLook && !problem ? 1 : 0
    border.color: {
        const primary = Style.primaryTextIn(root.dark)
        return Qt.rgba(primary.r, primary.g, primary.b, 0.12)
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: RecordingAlarmViews.capsuleSpokenLabel(label, status)
    // In a floating panel the tip shows beside the panel, never over its controls (PanelToolTip).
    ToolTip.visible: hover.hovered && !root.inFloatingPanel
    ToolTip.text: tipText
    ToolTip.delay: 600
    readonly property string tipText: RecordingAlarmViews.capsuleTooltip(label, status, muted)

    HoverHandler {
        id: hover
    }

    PanelToolTip {
        owner: root
        text: root.tipText
        hovered: hover.hovered && root.inFloatingPanel
    }

    Row {
        id: row

        anchors.centerIn: parent
        spacing: 3

        Rectangle {
            objectName: "dot"
            anchors.verticalCenter: parent.verticalCenter
            width: root.overlayLook ? 5 : 6
            height: width
            radius: width / 2
            color: root.statusColor
        }

        Text {
            objectName: "label"
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            font.pointSize: Style.pointSizeForPixels(root.overlayLook ? 7.5 : 9)
            font.bold: true
            font.strikeout: RecordingAlarmViews.isStruckThrough(root.status, root.muted)
            color: root.problem ? Style.onFillText : root.overlayLook ? Style.panelSecondaryText : Style.secondaryTextIn(root.dark)
            Accessible.ignored: true
        }
    }
}
