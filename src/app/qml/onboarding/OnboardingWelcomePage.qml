// The welcome flow's first page: what the application does, and with the audio in the mode in force.
import QtQuick
import Murmelvane

OnboardingPageCard {
    id: page

    required property OnboardingFlowModel flow

    icon: "waveform.circle.fill"
    title: "Murmelvane records your meetings and writes them up"
    text: page.flow.welcomeText

    OnboardingFeatureRow {
        icon: "lock.fill"
        title: page.flow.audioTitle
        text: page.flow.audioText
    }
    OnboardingFeatureRow {
        icon: "creditcard.trianglebadge.exclamationmark"
        title: page.flow.subscriptionTitle
        text: page.flow.subscriptionText
    }
    OnboardingFeatureRow {
        icon: "calendar.badge.clock"
        title: "It names the meeting for you"
        text: "Sessions are matched to your calendar and filed with a descriptive title."
    }
}
