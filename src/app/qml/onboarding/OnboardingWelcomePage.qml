// The welcome flow's first page: what the application does.
import QtQuick
import Murmelvane

OnboardingPageCard {
    id: page

    required property OnboardingFlowModel flow

    icon: "waveform.circle.fill"
    title: "Murmelvane records your meetings and writes them up"
    text: "It captures your microphone and the meeting audio together, turns that into a transcript on this computer, and hands the transcript to an AI assistant that writes the recap."

    OnboardingFeatureRow {
        icon: "lock.fill"
        title: "The audio stays on your computer"
        text: "Transcription runs locally with Whisper. Nothing is uploaded to transcribe."
    }
    OnboardingFeatureRow {
        icon: "creditcard.trianglebadge.exclamationmark"
        title: "No extra subscription"
        text: page.flow.subscriptionText
    }
    OnboardingFeatureRow {
        icon: "calendar.badge.clock"
        title: "It names the meeting for you"
        text: "Sessions are matched to your calendar and filed with a descriptive title."
    }
}
