// The recorder column's big record button: "Record" / "Mic + system" with the microphone while
// idle, "Stop" / "Save session" with the stop symbol and a glowing dot while a recording runs
// (paused included), on a capsule in the tint that brightens and grows a little under the pointer.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

FocusButton {
    id: root
    focusRadius: height / 2

    required property RecorderStatusModel model
    // Deep enough for its white text.
    readonly property color tint: Style.namedFill[model.tintName]
    readonly property bool lit: hovered

    objectName: "recordButton"
    implicitHeight: Math.max(52, implicitContentHeight)
    hoverEnabled: true
    scale: lit ? 1.025 : 1
    Accessible.name: root.model.recordTitle
    Accessible.description: root.model.recordSubtitle

    onClicked: root.model.toggleRecording()

    Behavior on scale {
        NumberAnimation {
            duration: 150
            easing.type: Easing.InOutQuad
        }
    }

    background: Rectangle {
        radius: height / 2
        border.width: 1
        border.color: Style.alpha(Style.onFillText, root.lit ? 0.34 : 0.22)
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop {
                position: 0
                color: root.tint
            }
            GradientStop {
                position: 1
                color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, root.lit ? 0.94 : 0.88)
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Style.alpha(Style.onFillText, root.lit ? 0.10 : 0.04)
        }
    }

    contentItem: RowLayout {
        spacing: 9

        Rectangle {
            Layout.leftMargin: 12
            implicitWidth: 28
            implicitHeight: 28
            radius: height / 2
            color: Style.alpha(Style.onFillText, root.lit ? 0.22 : 0.16)
            border.width: 1
            border.color: Style.alpha(Style.onFillText, 0.24)

            SymbolIcon {
                objectName: "recordSymbol"
                anchors.centerIn: parent
                symbol: root.model.recordSymbol
                color: Style.onFillText
                size: 13
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1

            Text {
                objectName: "recordTitle"
                text: root.model.recordTitle
                font: Style.font(13, Font.DemiBold)
                color: Style.onFillText
                Accessible.ignored: true
            }

            Text {
                objectName: "recordSubtitle"
                Layout.fillWidth: true
                text: root.model.recordSubtitle
                font: Style.font(10, Font.Medium)
                color: Style.onFillText
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
        }

        SymbolIcon {
            Layout.rightMargin: 12
            visible: !root.model.isRunning
            symbol: "arrow.right"
            color: Style.alpha(Style.onFillText, root.lit ? 0.95 : 0.72)
            size: 11
        }

        Rectangle {
            objectName: "runningDot"
            Layout.rightMargin: 12
            visible: root.model.isRunning
            implicitWidth: 7
            implicitHeight: 7
            radius: height / 2
            color: Style.alpha(Style.onFillText, root.lit ? 0.95 : 0.82)
        }
    }
}
