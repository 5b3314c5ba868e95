// The recorder column's footer: the two global shortcuts, the button that opens the data folder
// (its tooltip names the session folders' pattern beneath it) and the application's version.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property RecorderStatusModel model

    spacing: 10

    // The key combination over its label: "Ctrl+Alt+R" is too long to share a line with it in half
    // the column.
    component Hint: ColumnLayout {
        id: hint

        property string keys
        property string label

        Layout.fillWidth: true
        Layout.preferredWidth: 1
        spacing: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: label + " " + keys

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: hint.keys
            font: Style.captionMonospacedFont
            color: Style.secondaryText
            Accessible.ignored: true
        }

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: hint.label
            font: Style.caption2Font
            color: Style.secondaryText
            Accessible.ignored: true
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        Hint {
            objectName: "recordHint"
            keys: root.model.recordShortcut
            label: qsTr("Record")
        }

        Hint {
            objectName: "overlayHint"
            keys: root.model.overlayShortcut
            label: qsTr("Overlay")
        }
    }

    FocusButton {
        id: folderButton
        focusRadius: Style.rowRadius

        objectName: "openDataFolderButton"
        Layout.fillWidth: true
        hoverEnabled: true
        padding: 9
        ToolTip.visible: hovered
        ToolTip.text: root.model.dataFolderHelp
        ToolTip.delay: 600
        Accessible.name: qsTr("Open data folder")
        Accessible.description: root.model.dataFolderHelp

        onClicked: root.model.openDataFolder()

        background: Rectangle {
            radius: Style.rowRadius
            color: Style.insetFill
            opacity: folderButton.hovered ? 1 : 0
            Behavior on opacity {
                NumberAnimation {
                    duration: 150
                    easing.type: Easing.InOutQuad
                }
            }
        }

        contentItem: RowLayout {
            spacing: 9

            Rectangle {
                implicitWidth: 26
                implicitHeight: 26
                radius: Style.tileRadius
                color: Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.11)

                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: "folder.fill"
                    color: Style.accentText
                    size: 13
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1

                Text {
                    text: qsTr("Recordings")
                    font: Style.font(10, Font.DemiBold)
                    color: Style.primaryText
                    Accessible.ignored: true
                }

                Text {
                    text: qsTr("Open data folder")
                    font: Style.caption2Font
                    color: Style.secondaryText
                    Accessible.ignored: true
                }
            }

            SymbolIcon {
                symbol: "arrow.up.right"
                color: Style.secondaryText
                size: 10
            }
        }
    }

    RowLayout {
        Layout.leftMargin: 2
        Layout.rightMargin: 2
        spacing: 10

        SymbolIcon {
            symbol: "Logo"
            ownColors: true
            size: 18
            opacity: 0.8
        }

        Text {
            objectName: "versionText"
            text: root.model.versionText
            font: Style.caption2Font
            color: Style.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Item {
            Layout.fillWidth: true
        }
    }
}
