// A secret's entry field: the typed text is hidden, and Return stores nothing (only the section's
// button does). Qt gives a password field no accessible name whatever is set, so its placeholder
// goes in the description; the section's heading above it names the key.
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
