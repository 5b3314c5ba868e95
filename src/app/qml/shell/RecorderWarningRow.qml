// The recorder's own warning while a recording runs and no alarm is up: the text as the recorder
// wrote it, in orange, wrapping as far as it needs.
import QtQuick
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: root

    property string text

    objectName: "warningRow"
    implicitHeight: row.implicitHeight + 14
    radius: Style.rowRadius
    color: Qt.rgba(Style.orange.r, Style.orange.g, Style.orange.b, 0.10)
    border.width: 1
    border.color: Qt.rgba(Style.orange.r, Style.orange.g, Style.orange.b, 0.28)
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Recording warning: %1").arg(root.text)

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: 9
        anchors.rightMargin: 9
        anchors.topMargin: 7
        anchors.bottomMargin: 7
        spacing: 5

        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            symbol: "exclamationmark.triangle.fill"
            color: Style.orangeText
            size: 10
        }

        Text {
            objectName: "warningText"
            Layout.fillWidth: true
            text: root.text
            textFormat: Text.PlainText
            font: Style.font(10, Font.DemiBold)
            color: Style.orangeText
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
    }
}
