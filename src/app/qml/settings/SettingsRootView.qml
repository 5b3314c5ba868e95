// The main window's content, three columns without gaps: the recorder column (214 wide), the
// navigation sidebar (150 to 210, 170 at first; the person drags its edge) and the selected page,
// at least 640 wide. The agents' setup sheets hang over it while the window's AI settings raise them,
// and so do the alerts of the data folder's change, which several pages start.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: view

    required property SettingsRootModel root

    implicitWidth: 940
    implicitHeight: 620
    color: Style.pageFill

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // The recorder's status and controls (the column stays empty without the engine's
        // objects).
        Loader {
            id: recorderColumn

            Layout.preferredWidth: 214
            Layout.minimumWidth: 214
            Layout.maximumWidth: 214
            Layout.fillHeight: true
            Component.onCompleted: {
                if (view.root.recorderStatus)
                    recorderColumn.setSource("RecorderStatusSidebar.qml", { model: view.root.recorderStatus })
            }
        }

        SplitView {
            id: split

            objectName: "split"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 640
            orientation: Qt.Horizontal

            // A line, with room either side of it to take the pointer.
            handle: Item {
                implicitWidth: 5

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 1
                    height: parent.height
                    color: Style.cardStroke
                }
            }

            SettingsNavigationSidebar {
                objectName: "sidebar"
                SplitView.minimumWidth: 150
                SplitView.preferredWidth: 170
                SplitView.maximumWidth: 210
                root: view.root
            }

            SettingsPageFrame {
                objectName: "pageFrame"
                SplitView.fillWidth: true
                SplitView.minimumWidth: 640 - 210
                root: view.root
            }
        }
    }

    AISetupPromptSheet {
        model: view.root.codexSheet
    }

    AISetupPromptSheet {
        model: view.root.claudeSheet
    }

    AISetupPromptSheet {
        model: view.root.antigravitySheet
    }

    RecapAlert {
        objectName: "dataDirectoryAlert"

        readonly property var alert: view.root.dataDirectoryAlert
        readonly property var buttons: alert.buttons ?? []

        shown: alert.kind !== undefined
        title: alert.title ?? ""
        message: alert.text ?? ""
        acceptText: buttons.length > 0 ? buttons[0] : "OK"
        rejectText: buttons.length > 1 ? buttons[1] : ""
        onAccepted: view.root.answerDataDirectoryAlert(0)
        onRejected: view.root.answerDataDirectoryAlert(buttons.length > 1 ? 1 : -1)
    }
}
