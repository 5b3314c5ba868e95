// A stored key as the page shows it: never the key, only the model's mask, and "Remove".
import QtQuick
import QtQuick.Layouts
import Murmelvane

RowLayout {
    id: root

    property string mask
    // The name a person hears for the mask ("Gemini API key stored").
    property string maskName

    signal remove()

    Text {
        objectName: "mask"
        text: root.mask
        font.family: Style.captionMonospacedFont.family
        font.pixelSize: Style.bodyFont.pixelSize
        color: Style.secondaryText
        Accessible.role: Accessible.StaticText
        Accessible.name: root.maskName
    }

    Item {
        Layout.fillWidth: true
    }

    SettingsHoverButton {
        objectName: "remove"
        text: "Remove"
        systemImage: "trash"
        isDestructive: true
        onClicked: root.remove()
    }
}
