// The "Recommended setup" card: the hybrid mode with the recommended Whisper model in one press,
// with the running download, a two-row checklist, the buttons and the card's own error line.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Pane {
    id: root

    required property HybridModeRecommendationModel model

    padding: 14

    background: Rectangle {
        radius: Style.cardRadius
        color: Qt.tint(Style.cardFill, Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.065))
        border.width: 1
        border.color: Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.22)
    }

    component CheckRow: RowLayout {
        id: check
        property string title
        property string detail
        property bool done
        Layout.fillWidth: true
        spacing: 8
        SymbolIcon {
            Layout.preferredWidth: 14
            symbol: check.done ? "checkmark.circle.fill" : "circle"
            size: Style.symbolSize(12)
            color: check.done ? Style.greenText : Style.secondaryText
        }
        Text {
            Layout.preferredWidth: 100
            text: check.title
            font: Style.footnoteSemibold
            color: Style.primaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text + (check.done ? ", done" : ", to do")
        }
        Text {
            Layout.fillWidth: true
            text: check.detail
            font: Style.caption2Font
            color: Style.secondaryText
            elide: Text.ElideMiddle
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    contentItem: ColumnLayout {
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Rectangle {
                Layout.alignment: Qt.AlignTop
                implicitWidth: 34
                implicitHeight: 34
                radius: Style.rowRadius
                color: Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.12)
                border.width: 1
                border.color: Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.18)
                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: "wand.and.sparkles"
                    size: Style.symbolSize(16)
                    color: Style.accentText
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                RowLayout {
                    spacing: 7
                    Text {
                        text: "Recommended setup"
                        font: Style.subheadlineSemibold
                        color: Style.primaryText
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Label {
                        text: "Hybrid"
                        font: Style.font(10, Font.DemiBold)
                        color: Style.accentText
                        leftPadding: 6
                        rightPadding: 6
                        topPadding: 2
                        bottomPadding: 2
                        background: Rectangle {
                            radius: height / 2
                            color: Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.12)
                        }
                        Accessible.name: text
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: root.model.sentence
                    font: Style.footnoteFont
                    color: Style.secondaryText
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        RowLayout {
            objectName: "downloadRow"
            visible: root.model.isDownloadingRecommendedModel
            spacing: 8
            ProgressBar {
                Layout.preferredWidth: 140
                value: root.model.downloadProgress
                Accessible.name: "Downloading " + root.model.modelName
            }
            Text {
                Layout.preferredWidth: 34
                horizontalAlignment: Text.AlignRight
                text: root.model.downloadPercent
                font: Style.captionMonospacedFont
                color: Style.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        RowLayout {
            visible: root.model.isAnotherModelDownloading
            spacing: 6
            SymbolIcon {
                symbol: "arrow.down.circle"
                size: Style.symbolSize(10)
                color: Style.secondaryText
            }
            Text {
                text: "Another Whisper model is downloading"
                font: Style.caption2Font
                color: Style.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 7
            CheckRow {
                title: "Whisper model"
                detail: root.model.modelRowDetail
                done: root.model.isDownloaded
            }
            CheckRow {
                title: "Recording mode"
                detail: "Transcript + Recap"
                done: root.model.isHybrid
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            SchemeButton {
                objectName: "primaryButton"
                highlighted: true
                enabled: root.model.buttonsEnabled
                text: root.model.primaryButtonTitle
                icon.source: Style.symbolSource(root.model.primaryButtonSymbol, "white")
                font: Style.footnoteSemibold
                onClicked: root.model.runRecommendedSetup()
                Accessible.name: text
            }
            SettingsHoverButton {
                objectName: "selectButton"
                visible: root.model.showsSelectButton
                enabled: root.model.buttonsEnabled
                text: "Select Model"
                systemImage: "checkmark.circle"
                onClicked: root.model.selectRecommendedModel()
            }
            Item {
                Layout.fillWidth: true
            }
        }

        Text {
            objectName: "setupError"
            visible: root.model.setupError.length > 0
            Layout.fillWidth: true
            text: root.model.setupError
            font: Style.caption2Font
            color: Style.redText
            wrapMode: Text.WordWrap
            // Told as it comes, as the alerts are: it appears away from where the person is.
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
