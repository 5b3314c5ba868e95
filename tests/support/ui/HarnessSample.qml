// The UI harness's sample view: a title and a button that counts. It binds and forwards only.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import MurmelvaneTestViews

Pane {
    id: root

    required property HarnessSampleModel model

    objectName: "harnessSample"
    padding: 16
    implicitWidth: 320
    implicitHeight: 120
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Harness sample")

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Label {
            objectName: "title"
            text: root.model.title
            font.pixelSize: 15
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Button {
            objectName: "press"
            text: qsTr("Press")
            enabled: root.model.canPress
            Accessible.name: text
            onClicked: root.model.press()
        }
    }
}
