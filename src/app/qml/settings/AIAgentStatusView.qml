// The top of an agent's section: its title with the readiness pill, the Verify button (a busy
// indicator while the check runs), and the last check's details, or the hint before any check.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property AIAgentStatusModel status
    property string title

    spacing: 8

    RowLayout {
        Layout.fillWidth: true

        AISectionTitle {
            text: root.title
            systemImage: "terminal"
        }

        Item {
            Layout.fillWidth: true
        }

        AIStatusDot {
            objectName: "pill"
            text: root.status.pillText
            tone: root.status.pillTone
        }
    }

    RowLayout {
        Layout.fillWidth: true

        SettingsHoverButton {
            objectName: "verify"
            text: root.status.isVerifying ? "" : "Verify"
            systemImage: root.status.isVerifying ? "" : "checkmark.shield"
            enabled: !root.status.isVerifying
            Accessible.name: root.status.isVerifying ? "Verifying" : "Verify"
            onClicked: root.status.verify()

            BusyIndicator {
                objectName: "busy"
                anchors.centerIn: parent
                width: 18
                height: 18
                running: root.status.isVerifying
                visible: running
                Accessible.ignored: true
            }
        }

        Item {
            Layout.fillWidth: true
        }
    }

    AINoteText {
        objectName: "hint"
        visible: !root.status.hasResult
        text: root.status.hint
    }

    ColumnLayout {
        objectName: "details"
        Layout.fillWidth: true
        visible: root.status.hasResult
        spacing: 3

        Repeater {
            model: root.status.details

            AINoteText {
                required property string line
                required property string lineTone
                required property int lineLimit

                text: line
                tone: lineTone
                maximumLineCount: lineLimit > 0 ? lineLimit : 1000
                elide: Text.ElideRight
            }
        }
    }
}
