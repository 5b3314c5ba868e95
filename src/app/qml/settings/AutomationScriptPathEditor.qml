// The editor of one script path: its title, the field (every edit goes to the model at once),
// "Choose", the clear button while the field holds text, and the warning about the text.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property AutomationScriptPathEditorModel editor

    spacing: 6

    Text {
        text: root.editor.title
        font: Style.font(Style.captionFont.pixelSize, Font.DemiBold)
        color: Style.secondaryText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        SchemeTextField {
            objectName: "pathField"
            Layout.fillWidth: true
            text: root.editor.draftPath
            placeholderText: root.editor.placeholder
            font: Style.captionMonospacedFont
            Accessible.name: root.editor.title
            onTextEdited: root.editor.draftPath = text
        }

        SettingsHoverButton {
            objectName: "choose"
            text: "Choose"
            systemImage: "folder"
            onClicked: root.editor.choose()
        }

        SettingsHoverButton {
            objectName: "clear"
            visible: root.editor.draftPath.length > 0
            systemImage: "xmark"
            isDestructive: true
            compact: true
            Accessible.name: "Clear script path"
            ToolTip.visible: hovered
            ToolTip.text: "Clear script path"
            onClicked: root.editor.clear()
        }
    }

    RowLayout {
        Layout.fillWidth: true
        visible: root.editor.warning.length > 0
        spacing: 4

        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            symbol: "exclamationmark.triangle"
            size: Style.symbolSize(Style.captionFont.pixelSize)
            color: Style.orangeText
        }

        Text {
            objectName: "warning"
            Layout.fillWidth: true
            text: root.editor.warning
            font: Style.captionFont
            color: Style.orangeText
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
