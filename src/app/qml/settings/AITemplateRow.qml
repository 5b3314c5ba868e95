// The row "Template" every provider's section ends with.
import QtQuick
import Murmelvane

SettingsRow {
    id: root

    required property AIModelSettingsModel model

    label: "Template"
    labelWidth: 100
    controlWidth: 300

    AISettingsPicker {
        label: "Template"
        objectName: "template"
        model: root.model.templates
        value: root.model.activeTemplate
        onPicked: value => root.model.chooseTemplate(value)
    }
}
