// The recordings still being processed: how many (from two on), what the latest is doing, how long
// it has run and is expected to run, and the two-step discard of the latest one.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: root

    required property RecorderStatusModel model

    objectName: "processingCard"
    implicitHeight: content.implicitHeight + 16
    radius: Style.chipRadius
    color: Style.thinMaterialFill
    border.width: 1
    border.color: Qt.rgba(Style.orange.r, Style.orange.g, Style.orange.b, 0.18)

    ColumnLayout {
        id: content

        anchors.fill: parent
        anchors.margins: 8
        spacing: 4

        Text {
            objectName: "processingHeader"
            Layout.fillWidth: true
            visible: root.model.processingHeader.length > 0
            text: root.model.processingHeader
            horizontalAlignment: Text.AlignHCenter
            font: Style.font(10, Font.DemiBold)
            color: Style.orangeText
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            BusyIndicator {
                implicitWidth: 16
                implicitHeight: 16
                running: root.visible
                Accessible.name: qsTr("Processing")
            }

            Text {
                objectName: "processingDetail"
                Layout.fillWidth: true
                text: root.model.processingDetailText
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font: Style.captionFont
                color: Style.orangeText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            visible: root.model.processingTimingLines.length > 0
            spacing: 1

            Repeater {
                model: root.model.processingTimingLines

                Text {
                    required property string modelData
                    required property int index

                    objectName: "timingLine" + index
                    Layout.fillWidth: true
                    text: modelData
                    horizontalAlignment: Text.AlignHCenter
                    font: Style.caption2Font
                    color: Style.secondaryText
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 8
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        SettingsHoverButton {
            objectName: "discardButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 2
            visible: root.model.showsDiscardControl && !root.model.isConfirmingDiscard
            text: qsTr("Discard\u2026")
            systemImage: "trash"
            compact: true
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Stop processing this recording and move it to the Trash")
            ToolTip.delay: 600
            Accessible.description: ToolTip.text
            onClicked: root.model.askDiscard()
        }

        ColumnLayout {
            objectName: "discardConfirmation"
            Layout.fillWidth: true
            Layout.topMargin: 2
            visible: root.model.showsDiscardControl && root.model.isConfirmingDiscard
            spacing: 4

            Text {
                objectName: "discardQuestion"
                Layout.fillWidth: true
                text: root.model.discardQuestion
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font: Style.caption2Font
                color: Style.secondaryText
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 10

                SettingsHoverButton {
                    objectName: "keepButton"
                    text: qsTr("Keep")
                    onClicked: root.model.keepProcessing()
                }

                SettingsHoverButton {
                    objectName: "confirmDiscardButton"
                    text: qsTr("Discard")
                    isDestructive: true
                    onClicked: root.model.confirmDiscard()
                }
            }
        }
    }
}
