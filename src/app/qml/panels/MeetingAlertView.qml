// The call-detected alert: "Meeting Detected" (over the meeting's title when one is known), a gap,
// then "Ignore" and "Record".
import QtQuick
import QtQuick.Layouts
import Murmelvane

FloatingPanelBackground {
    id: root

    required property MeetingAlertModel model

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
            Layout.fillWidth: true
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
            Layout.rightMargin: 14
            spacing: 8

            OverlayPillButton {
                objectName: "ignore"
                title: "Ignore"
                systemImage: "xmark"
                role: "quiet"
                fontWeight: Font.Medium
                onClicked: root.model.ignore()
            }

            OverlayPillButton {
                objectName: "record"
                title: "Record"
                dotColor: Style.red
                role: "destructive"
                fontWeight: Font.DemiBold
                onClicked: root.model.record()
            }
        }
    }
}
