// The welcome flow's transcription page: the recommended Whisper model, ready, downloading (with
// its progress) or offered for download, and the line of a failed download.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

OnboardingPageCard {
    id: page

    required property OnboardingFlowModel flow

    icon: "waveform.badge.mic"
    title: page.flow.transcriptionTitle
    text: page.flow.transcriptionText

    OnboardingStatusLine {
        objectName: "modelReady"
        visible: page.flow.isRecommendedModelDownloaded
        icon: "checkmark.circle.fill"
        tint: Style.green
        text: page.flow.recommendedModelName + " is ready."
    }

    ColumnLayout {
        visible: !page.flow.isRecommendedModelDownloaded && page.flow.isDownloadingRecommendedModel
        Layout.fillWidth: true
        spacing: 8

        ProgressBar {
            objectName: "downloadProgress"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: page.flow.downloadProgress
            Accessible.name: "Download progress"
        }

        Label {
            objectName: "downloadStatus"
            text: page.flow.downloadStatusText
            font: Style.footnoteFont
            color: Style.secondaryText
            Accessible.name: text
        }
    }

    SchemeButton {
        objectName: "downloadModel"
        visible: !page.flow.isRecommendedModelDownloaded && !page.flow.isDownloadingRecommendedModel
        highlighted: true
        text: "Download " + page.flow.recommendedModelName
        font: Style.footnoteSemibold
        icon.source: Style.symbolSource("arrow.down.circle", Style.primaryText)
        Accessible.name: text
        onClicked: page.flow.downloadRecommendedModel()
    }

    Label {
        objectName: "whisperError"
        visible: page.flow.whisperError.length > 0
        Layout.fillWidth: true
        text: page.flow.whisperError
        font: Style.captionFont
        color: Style.redText
        wrapMode: Text.WordWrap
        Accessible.name: text
    }

    Label {
        Layout.fillWidth: true
        text: page.flow.transcriptionNote
        font: Style.captionFont
        color: Style.secondaryText
        wrapMode: Text.WordWrap
        Accessible.name: text
    }
}
