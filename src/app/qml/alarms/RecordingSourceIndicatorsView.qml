// Whether the microphone and the system audio reach the recording: a column of two capsules in the
// recorder bar ("overlay"), a row in the sidebar's card and the alarm panel ("card").
import QtQuick
import Murmelvane

Item {
    id: root

    property string microphoneStatus: "off"
    property string systemStatus: "off"
    property bool microphoneMuted: false
    property string look: "card"
    // The scheme the card look is drawn in (the overlay look is dark in either).
    property bool dark: Style.dark
    // Shown in a floating panel, whose capsules' tips go beside it (the overlay look always is).
    property bool inFloatingPanel: look === "overlay"

    implicitWidth: look === "overlay" ? 34 : cardRow.implicitWidth
    implicitHeight: look === "overlay" ? column.implicitHeight : cardRow.implicitHeight

    Column {
        id: column

        visible: root.look === "overlay"
        spacing: 2

        RecordingSourceCapsule {
            objectName: "overlayMicrophone"
            label: "MIC"
            status: root.microphoneStatus
            muted: root.microphoneMuted
            look: "overlay"
        }

        RecordingSourceCapsule {
            objectName: "overlaySystem"
            label: "SYS"
            status: root.systemStatus
            look: "overlay"
        }
    }

    Row {
        id: cardRow

        visible: root.look === "card"
        spacing: 6

        RecordingSourceCapsule {
            objectName: "cardMicrophone"
            label: "MIC"
            status: root.microphoneStatus
            muted: root.microphoneMuted
            dark: root.dark
            inFloatingPanel: root.inFloatingPanel
        }

        RecordingSourceCapsule {
            objectName: "cardSystem"
            label: "SYSTEM"
            status: root.systemStatus
            dark: root.dark
            inFloatingPanel: root.inFloatingPanel
        }
    }
}
