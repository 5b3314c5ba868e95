// The outcome of the last processed recording: a failure's text with "Show in Files" (its folder),
// or the recording's "Recap" and "Show in Files" (the recording selected), and a warning when there
// was one. Outlined red after a failure, green otherwise.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: root

    required property RecorderStatusModel model
    readonly property color outcomeColor: model.lastResultIsError ? Style.red : Style.green

    objectName: "lastResultCard"
    implicitHeight: content.implicitHeight + 20
    radius: Style.rowRadius
    color: Style.insetFill
    border.width: 1
    border.color: Qt.rgba(outcomeColor.r, outcomeColor.g, outcomeColor.b, 0.14)

    component MessageText: Flickable {
        property alias text: message.text

        Layout.fillWidth: true
        clip: true
        contentWidth: width
        contentHeight: message.implicitHeight
        implicitHeight: message.implicitHeight
        ScrollBar.vertical: ScrollBar {}

        TextEdit {
            id: message

            width: parent.width
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            font: Style.caption2Font
            color: Style.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    ColumnLayout {
        id: content

        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        RowLayout {
            spacing: 5

            SymbolIcon {
                symbol: root.model.lastResultSymbol
                color: root.outcomeColor
                size: 11
            }

            Text {
                objectName: "lastResultTitle"
                text: root.model.lastResultTitle
                font: Style.font(10, Font.DemiBold)
                color: Style.readable(root.outcomeColor)
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }

        MessageText {
            objectName: "lastResultError"
            visible: root.model.lastResultIsError
            Layout.maximumHeight: 80
            text: root.model.lastResultError
        }

        RowLayout {
            spacing: 8

            SettingsHoverButton {
                objectName: "recapButton"
                visible: root.model.hasRecap && !root.model.lastResultIsError
                text: qsTr("Recap")
                systemImage: "doc.text"
                onClicked: root.model.openRecap()
            }

            SettingsHoverButton {
                objectName: "showInFilesButton"
                text: qsTr("Show in Files")
                systemImage: "folder"
                onClicked: root.model.showInFiles()
            }
        }

        RowLayout {
            objectName: "lastResultWarningRow"
            Layout.fillWidth: true
            visible: root.model.lastResultWarning.length > 0
            spacing: 6

            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 1
                symbol: "exclamationmark.triangle.fill"
                color: Style.orangeText
                size: 10
            }

            MessageText {
                objectName: "lastResultWarning"
                Layout.maximumHeight: 60
                text: root.model.lastResultWarning
            }
        }
    }
}
