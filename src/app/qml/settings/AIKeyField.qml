// A secret's entry field: the typed text is hidden, and Return stores nothing (only the section's
// button does). The section names the field (Accessible.name) and its placeholder is the
// description. Over the accessibility bus the field is a password text that answers the mask for
// its text, never the key (kit/HiddenTextAccessibility).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

SchemeTextField {
    Layout.fillWidth: true
    echoMode: TextInput.Password
    font: Style.bodyFont
    inputMethodHints: Qt.ImhHiddenText | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
    Accessible.description: placeholderText
}
