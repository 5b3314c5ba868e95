// While a recording runs (paused included): how long it has recorded and the folder it goes to, in
// the tint on a faint band.
import QtQuick
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: root

    required property RecorderStatusModel model
    readonly property color tint: Style.named[model.tintName]
    readonly property color textColor: Style.namedText[model.tintName]

    objectName: "elapsedRow"
    implicitHeight: row.implicitHeight + 12
    radius: Style.rowRadius
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.075)
    border.width: 1
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Recorded %1, into %2").arg(root.model.elapsedText).arg(root.model.currentFolderName)

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: 9
        anchors.rightMargin: 9
        spacing: 7

        // The time's frame is as wide as its format needs whatever its digits, so that the folder
        // beside it keeps its place as the seconds go and gets all the width left.
        TextMetrics {
            id: timeFormat

            font: Style.font(10, Font.DemiBold)
            text: root.model.elapsedText.replace(/[0-9]/g, "0")
        }

        RowLayout {
            Layout.preferredWidth: timeSymbol.implicitWidth + spacing + Math.ceil(timeFormat.advanceWidth)
            Layout.maximumWidth: Layout.preferredWidth
            spacing: 4

            SymbolIcon {
                id: timeSymbol

                symbol: "timer"
                color: root.textColor
                size: 10
            }

            Text {
                objectName: "elapsedTime"
                text: root.model.elapsedText
                font: Style.font(10, Font.DemiBold)
                color: root.textColor
                Accessible.ignored: true
            }
        }

        Rectangle {
            implicitWidth: 1
            implicitHeight: 12
            color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.22)
        }

        SymbolIcon {
            symbol: "folder.fill"
            color: root.textColor
            size: 10
        }

        Text {
            objectName: "elapsedFolder"
            Layout.fillWidth: true
            text: root.model.currentFolderName
            font: Style.font(10, Font.DemiBold)
            color: root.textColor
            elide: Text.ElideMiddle
            maximumLineCount: 1
            Accessible.ignored: true
        }
    }
}
