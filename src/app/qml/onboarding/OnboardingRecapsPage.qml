// The welcome flow's recaps page: the provider that writes the recaps, its check (or the way to
// its key), and what leaves this computer.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

OnboardingPageCard {
    id: page

    required property OnboardingFlowModel flow

    icon: "terminal"
    title: page.flow.recapsTitle
    text: page.flow.providerIntroText

    OnboardingStatusLine {
        objectName: "providerReady"
        visible: page.flow.isSelectedProviderReady
        icon: "checkmark.circle.fill"
        tint: Style.green
        text: page.flow.providerDisplayName + " is ready."
    }

    RowLayout {
        visible: !page.flow.isSelectedProviderReady
        spacing: 10

        SchemeButton {
            objectName: "checkProvider"
            highlighted: true
            enabled: !page.flow.isCheckingSelectedProvider
            text: page.flow.checkButtonTitle
            font: Style.footnoteSemibold
            icon.source: Style.symbolSource("checkmark.shield", Style.primaryText)
            Accessible.name: text
            onClicked: page.flow.checkSelectedProvider()
        }

        SchemeButton {
            objectName: "chooseProvider"
            flat: true
            text: "Choose a different one"
            font: Style.footnoteFont
            Accessible.name: text
            onClicked: page.flow.chooseDifferentProvider()
        }
    }

    Label {
        objectName: "providerMessage"
        visible: !page.flow.isSelectedProviderReady && page.flow.selectedProviderMessage.length > 0
        Layout.fillWidth: true
        text: page.flow.selectedProviderMessage
        font: Style.captionFont
        color: Style.secondaryText
        wrapMode: Text.WordWrap
        Accessible.name: text
    }

    Label {
        objectName: "privacyNote"
        Layout.fillWidth: true
        text: page.flow.recapsPrivacyNote
        font: Style.captionFont
        color: Style.secondaryText
        wrapMode: Text.WordWrap
        Accessible.name: text
    }
}
