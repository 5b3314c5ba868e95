// The calendar alerts (a meeting starting, one under way and not recorded): the context over the
// meeting's title, a gap, then the dismiss button, the snooze button when the alert can be
// snoozed, "Record" when offered, and "Join".
import QtQuick
import QtQuick.Layouts
import Murmelvane

FloatingPanelBackground {
    id: root

    required property MeetingAlertModel model
    // Around a camera housing both columns have one width; otherwise the text takes what is left.
    readonly property bool aroundNotch: model.sideColumnWidth > 0

    implicitWidth: model.panelWidth
    topPadding: 10
    bottomPadding: 10
    // The card is a control, whose role the bus does not take from the view: its content is the
    // alert a screen reader hears.
    Accessible.ignored: true

    RowLayout {
        objectName: "alert"
        spacing: 0
        Accessible.role: Accessible.AlertMessage
        Accessible.name: "Meeting alert"

        MeetingAlertText {
            Layout.fillWidth: !root.aroundNotch
            Layout.preferredWidth: root.aroundNotch ? root.model.sideColumnWidth - 14 : -1
            Layout.leftMargin: 14
            symbol: root.model.symbol
            headline: root.model.headline
            mainLine: root.model.mainLine
        }

        Item {
            objectName: "gap"
            implicitWidth: root.model.gapWidth
        }

        RowLayout {
            Layout.rightMargin: root.aroundNotch ? 0 : 14
            Layout.preferredWidth: root.aroundNotch ? root.model.sideColumnWidth : -1
            spacing: 8

            OverlayPillButton {
                objectName: "dismiss"
                title: root.model.dismissTitle
                systemImage: "xmark"
                role: "neutral"
                fontWeight: Font.DemiBold
                help: "Stop reminders for this meeting"
                onClicked: root.model.dismiss()
            }

            OverlayPillButton {
                objectName: "snooze"
                visible: root.model.showsSnooze
                title: root.model.snoozeTitle
                role: "quiet"
                fontWeight: Font.Medium
                help: "Remind me again soon"
                onClicked: root.model.snooze()
            }

            OverlayPillButton {
                objectName: "record"
                visible: root.model.showsRecordButton
                title: "Record"
                dotColor: Style.red
                role: "destructive"
                fontWeight: Font.DemiBold
                onClicked: root.model.record()
            }

            OverlayPillButton {
                objectName: "join"
                title: "Join"
                systemImage: "arrow.up.right"
                role: "primary"
                roleColor: Style.blue
                fontWeight: Font.DemiBold
                onClicked: root.model.join()
            }

            Item {
                visible: root.aroundNotch
                Layout.fillWidth: true
            }
        }
    }
}
