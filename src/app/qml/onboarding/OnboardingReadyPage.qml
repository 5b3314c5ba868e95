// The welcome flow's last page: how to start a recording (and, without a tray, that the main window
// is the application), where recordings go, and the Setup page.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

OnboardingPageCard {
    id: page

    required property OnboardingFlowModel flow

    icon: "checkmark.seal.fill"
    title: "You are ready to record"
    text: page.flow.readyText

    OnboardingFeatureRow {
        icon: "command"
        title: "Ctrl+Alt+R starts and stops a recording"
        text: "Ctrl+Alt+O shows or hides the floating recorder."
    }
    OnboardingFeatureRow {
        icon: "folder"
        title: "Recordings are filed by date"
        text: "Audio, transcript and recap land together in one folder per session."
    }

    SchemeButton {
        objectName: "openSetup"
        Layout.topMargin: 2
        flat: true
        text: "Open Settings"
        font: Style.footnoteFont
        Accessible.name: text
        onClicked: page.flow.openSetup()
    }
}
