// The folder and language in one chip while the controls are compact ("Team / EN"); a click
// expands them again.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

FocusButton {
    id: root
    focusRadius: Style.controlRadius

    required property OverlayRecorderModel model

    implicitHeight: 22
    hoverEnabled: true
    Accessible.name: qsTr("Compact overlay controls")
    Accessible.description: model.compactControlsHelp
    onClicked: model.expandCompactControls()

    PanelToolTip {
        owner: root
        text: root.model.compactControlsHelp
        hovered: root.hovered && root.model.compactControlsHelp.length > 0
    }

    background: Rectangle {
        radius: Style.controlRadius
        color: Style.overlayControlFill
        border.width: 1
        border.color: Style.whiteFill22
    }

    contentItem: RowLayout {
        spacing: 4

        SymbolIcon {
            Layout.leftMargin: 7
            visible: root.model.compactFolderLabel.length > 0
            symbol: "folder.fill"
            size: Style.symbolSize(9)
            color: Style.panelText
        }

        Text {
            objectName: "chipFolder"
            visible: root.model.compactFolderLabel.length > 0
            text: root.model.compactFolderLabel
            font: Style.font(10, Font.DemiBold)
            color: Style.panelText
            maximumLineCount: 1
            Accessible.ignored: true
        }

        Text {
            visible: root.model.compactFolderLabel.length > 0 && root.model.compactLanguageLabel.length > 0
            text: "/"
            font: Style.font(9, Font.DemiBold)
            color: Style.panelTertiaryText
            Accessible.ignored: true
        }

        Text {
            objectName: "chipLanguage"
            visible: root.model.compactLanguageLabel.length > 0
            Layout.leftMargin: root.model.compactFolderLabel.length > 0 ? 0 : 7
            text: root.model.compactLanguageLabel
            font: Style.font(10, Font.Bold)
            color: "white"
            maximumLineCount: 1
            Accessible.ignored: true
        }

        Item {
            Layout.fillWidth: true
        }
    }
}
