// The Recording page: its header, the recommended-setup card while the hybrid mode with the
// recommended model is not yet in place, and the transcription engine, live backup and audio mix.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property RecordingEngineSettingsModel model
    required property HybridModeRecommendationModel hybrid

    spacing: 16

    SettingsPageHeader {
        Layout.fillWidth: true
        title: "Recording"
        subtitle: "Transcription, detection and audio mix"
        systemImage: "waveform"
    }

    HybridModeRecommendationView {
        objectName: "hybridCard"
        Layout.fillWidth: true
        visible: !root.hybrid.isSetUp
        model: root.hybrid
    }

    RecordingEngineSettingsView {
        Layout.fillWidth: true
        model: root.model
    }
}
