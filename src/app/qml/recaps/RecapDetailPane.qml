// The shown session's detail: the title with the action bar (announcement, People, copy, More),
// the chips and the Drive banner, then the recap preview, or the loading, failure or no-recap card.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Item {
    id: root

    required property RecapSessionDetailModel detail
    required property RecapSessionActionsModel actions
    property bool searchFocused: false
    // The narrowest the pane shows the session's actions whole in.
    readonly property real actionsWidth: actionBar.buttonsWidth + body.anchors.leftMargin + body.anchors.rightMargin

    component Card: Rectangle {
        default property alias content: inner.data
        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight + 32
        radius: Style.rowRadius
        color: Style.insetFill
        border.width: 1
        border.color: Style.cardStroke
        ColumnLayout {
            id: inner
            anchors.fill: parent
            anchors.margins: 16
            spacing: 8
        }
    }

    ColumnLayout {
        id: body
        anchors.fill: parent
        anchors.margins: 16
        spacing: 14

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10

            // The action bar sits beside the title while the title keeps room for a few words. The
            // window's default width leaves the pane about 240 wide: there the bar goes under the
            // title at the trailing edge, so that the title stays readable and no action falls
            // outside the pane. Only the bar's buttons decide, so a passing announcement does not
            // move it between the two places. The room is the pane's, known from its anchors before
            // any layout runs: read from the row's own width, it changed the row's columns while the
            // row was being laid out, and a pane made with its session already shown kept the
            // buttons at the width of a passing size, pushed past the pane's edge.
            GridLayout {
                id: titleRow
                objectName: "titleRow"
                readonly property real titleMinimumWidth: 160
                readonly property real available: root.width - body.anchors.leftMargin - body.anchors.rightMargin
                readonly property bool stacked: available < actionBar.buttonsWidth + columnSpacing + titleMinimumWidth
                Layout.fillWidth: true
                columns: stacked ? 1 : 2
                columnSpacing: 12
                rowSpacing: 8

                Text {
                    objectName: "detailTitle"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    text: root.detail.selectedTitle
                    font: Style.title3Semibold
                    color: Style.primaryText
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                // The announcement goes beside the buttons where it fits there whole, else on a line
                // of its own under them: shortened beside them it said nothing ("✓ …").
                GridLayout {
                    id: actionBar
                    objectName: "actionBar"
                    readonly property real buttonsWidth: buttons.implicitWidth
                    readonly property real room: titleRow.stacked ? titleRow.available
                                                                  : titleRow.available - titleRow.columnSpacing - titleRow.titleMinimumWidth
                    readonly property bool announcementBeside: buttonsWidth + columnSpacing + announcement.implicitWidth <= room
                    Layout.alignment: Qt.AlignTop | Qt.AlignRight
                    // At its own width (the announcement's fill would make it take the title's room).
                    Layout.fillWidth: false
                    Layout.maximumWidth: room
                    columns: announcementBeside ? 2 : 1
                    columnSpacing: 7
                    rowSpacing: 4

                    RowLayout {
                        id: announcement
                        objectName: "announcement"
                        visible: root.actions.announcement.length > 0
                        Layout.row: actionBar.announcementBeside ? 0 : 1
                        Layout.column: 0
                        Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
                        Layout.fillWidth: true
                        Layout.maximumWidth: implicitWidth
                        spacing: 4
                        SymbolIcon {
                            symbol: root.actions.announcementIsError ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
                            size: 11
                            color: root.actions.announcementIsError ? Style.orangeText : Style.secondaryText
                        }
                        Text {
                            objectName: "announcementText"
                            Layout.fillWidth: true
                            // Only where even the line under the buttons is too short.
                            elide: Text.ElideRight
                            text: root.actions.announcement
                            font: Style.captionFont
                            color: root.actions.announcementIsError ? Style.orangeText : Style.secondaryText
                            Accessible.role: Accessible.StatusBar
                            Accessible.name: text
                        }
                    }

                    RowLayout {
                        id: buttons
                        Layout.row: 0
                        Layout.column: actionBar.announcementBeside ? 1 : 0
                        Layout.alignment: Qt.AlignTop | Qt.AlignRight
                        spacing: 7

                        SettingsHoverButton {
                            objectName: "peopleButton"
                            text: root.detail.peopleLabel
                            systemImage: root.detail.isRecapStale ? "exclamationmark.arrow.circlepath" : "person.2"
                            tint: root.detail.isRecapStale ? Style.orange : Style.accent
                            Accessible.description: root.detail.peopleHelp
                            ToolTip.text: root.detail.peopleHelp
                            ToolTip.visible: hovered
                            onClicked: root.actions.openPeopleEditor()
                        }

                        SchemeButton {
                            objectName: "copyButton"
                            text: root.actions.copyTitle
                            enabled: root.actions.canCopy
                            font: Style.footnoteFont
                            readonly property color ink: Style.namedText[root.actions.copyTint] ?? Style.accentText
                            icon.source: root.actions.copySymbol.length > 0 ? Style.symbolSource(root.actions.copySymbol, ink) : ""
                            icon.color: "transparent"
                            icon.width: 14
                            icon.height: 14
                            Layout.minimumWidth: root.detail.selectedHasRecap ? 76 : 104
                            palette.buttonText: enabled ? ink : Style.secondaryText
                            Accessible.name: text
                            onClicked: root.actions.copyFromDetail()
                        }

                        FocusButton {
                            id: moreButton
                            objectName: "moreButton"
                            implicitWidth: 26
                            implicitHeight: 24
                            hoverEnabled: true
                            accessibleRole: Accessible.ButtonMenu
                            Accessible.name: "More recap actions"
                            ToolTip.text: "More recap actions"
                            ToolTip.visible: hovered
                            contentItem: SymbolIcon {
                                symbol: "ellipsis.circle"
                                size: 16
                                color: moreButton.hovered ? Style.accentText : Style.secondaryText
                            }
                            onClicked: moreMenu.popup(moreButton, 0, moreButton.height)

                            SchemeMenu {
                                id: moreMenu
                                objectName: "moreMenu"

                                SchemeMenuItem {
                                    objectName: "copyTranscriptEntry"
                                    visible: root.actions.showsTranscriptCopyEntry
                                    height: visible ? implicitHeight : 0
                                    text: root.actions.transcriptCopyTitle
                                    enabled: !root.actions.isCopying
                                    Accessible.name: text
                                    onTriggered: root.actions.copyTranscript()
                                }
                                SchemeMenuSeparator {
                                    visible: root.actions.showsTranscriptCopyEntry
                                    height: visible ? implicitHeight : 0
                                }
                                SchemeMenuItem {
                                    objectName: "exportPdf"
                                    visible: root.detail.selectedHasRecap
                                    height: visible ? implicitHeight : 0
                                    text: root.actions.pdfExportTitle
                                    enabled: !root.actions.isExporting
                                    Accessible.name: text
                                    onTriggered: root.actions.beginExport("pdf")
                                }
                                SchemeMenuItem {
                                    objectName: "exportDocx"
                                    visible: root.detail.selectedHasRecap
                                    height: visible ? implicitHeight : 0
                                    text: root.actions.docxExportTitle
                                    enabled: !root.actions.isExporting
                                    Accessible.name: text
                                    onTriggered: root.actions.beginExport("docx")
                                }
                                SchemeMenuSeparator {
                                    visible: root.detail.selectedHasRecap
                                    height: visible ? implicitHeight : 0
                                }
                                SchemeMenuItem {
                                    objectName: "renameEntry"
                                    text: "Rename meeting…"
                                    enabled: !root.actions.isRenaming
                                    Accessible.name: text
                                    onTriggered: root.actions.beginRename()
                                }
                                SchemeMenuItem {
                                    objectName: "revealEntry"
                                    text: "Show in Files"
                                    Accessible.name: text
                                    onTriggered: root.actions.revealShownInFiles()
                                }
                                SchemeMenuSeparator {}
                                SchemeMenuItem {
                                    objectName: "trashEntry"
                                    text: root.actions.trashTitle
                                    enabled: !root.actions.isDeleting
                                    Accessible.name: text
                                    onTriggered: root.actions.requestTrashOfSelection()
                                }
                            }
                        }
                    }
                }
            }

            Flow {
                objectName: "chips"
                Layout.fillWidth: true
                spacing: 7
                Repeater {
                    model: root.detail.chips
                    delegate: RecapMetadataChip {
                        onClicked: if (isLink) root.actions.openChipLink(chipKey)
                    }
                }
            }

            Rectangle {
                objectName: "driveBanner"
                visible: root.detail.showsDriveBanner
                Layout.fillWidth: true
                implicitHeight: bannerRow.implicitHeight + 20
                radius: Style.rowRadius
                color: Qt.rgba(Style.orange.r, Style.orange.g, Style.orange.b, 0.08)
                border.width: 1
                border.color: Qt.rgba(Style.orange.r, Style.orange.g, Style.orange.b, 0.22)

                // The buttons beside the message while the message keeps room to be read; on a
                // narrow pane under it, at the trailing edge, so that both stay inside the pane.
                GridLayout {
                    id: bannerRow
                    readonly property real messageMinimumWidth: 160
                    readonly property bool stacked: width < 16 + 2 * columnSpacing + messageMinimumWidth
                                                            + bannerButtons.implicitWidth + 2
                    anchors.fill: parent
                    anchors.margins: 10
                    columns: stacked ? 2 : 3
                    columnSpacing: 10
                    rowSpacing: 8
                    SymbolIcon {
                        symbol: "exclamationmark.icloud.fill"
                        size: 16
                        color: Style.orangeText
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: "Could not upload to Google Drive"
                            font: Style.footnoteSemibold
                            wrapMode: Text.Wrap
                            Accessible.name: text
                        }
                        Label {
                            objectName: "driveBannerMessage"
                            Layout.fillWidth: true
                            text: root.detail.driveBannerMessage
                            font: Style.captionFont
                            color: Style.secondaryText
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            Accessible.name: text
                        }
                    }
                    RowLayout {
                        id: bannerButtons
                        Layout.columnSpan: bannerRow.stacked ? 2 : 1
                        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        Layout.leftMargin: bannerRow.stacked ? 0 : 2
                        spacing: 10
                        SettingsHoverButton {
                            objectName: "fixConnection"
                            text: "Fix connection"
                            onClicked: root.actions.fixDriveConnection()
                        }
                        SchemeButton {
                            objectName: "retryUpload"
                            text: root.actions.isRetryingShownDrive ? "Retrying…" : "Retry upload"
                            enabled: !root.actions.isRetryingDrive
                            font: Style.footnoteFont
                            highlighted: true
                            Accessible.name: text
                            onClicked: root.actions.retryDriveUpload()
                        }
                    }
                }
            }
        }

        Card {
            objectName: "loadingRecap"
            visible: root.detail.detailBody === "loading"
            RowLayout {
                spacing: 10
                BusyIndicator {
                    implicitWidth: 16
                    implicitHeight: 16
                    running: parent.visible
                    Accessible.name: "Loading"
                }
                Label {
                    text: "Loading recap..."
                    font: Style.footnoteFont
                    color: Style.secondaryText
                    Accessible.name: text
                }
            }
        }

        Rectangle {
            visible: root.detail.detailBody === "preview"
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: Style.rowRadius
            color: Style.insetFill
            border.width: 1
            border.color: Style.cardStroke

            ScrollView {
                id: previewScroll
                objectName: "previewScroll"
                anchors.fill: parent
                contentWidth: availableWidth
                ScrollBar.vertical.policy: ScrollBar.AsNeeded

                MarkdownRecapPreview {
                    objectName: "preview"
                    x: 20
                    y: 18
                    width: Math.min(previewScroll.availableWidth - 40, 760)
                    detail: root.detail
                    onLinkActivated: link => root.actions.openPreviewLink(link)
                }
            }
        }

        Card {
            objectName: "failedRecap"
            visible: root.detail.detailBody === "failed"
            RowLayout {
                spacing: 6
                SymbolIcon {
                    symbol: "exclamationmark.triangle"
                    size: 13
                    color: Style.primaryText
                }
                Label {
                    text: "Recap could not be loaded"
                    font: Style.subheadlineSemibold
                    Accessible.name: text
                }
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: "The file exists in the session folder, but Murmelvane could not read it."
                font: Style.footnoteFont
                color: Style.secondaryText
                Accessible.name: text
            }
            SettingsHoverButton {
                text: "Open recap file"
                systemImage: "arrow.up.right.square"
                onClicked: root.actions.openShownRecapFile()
            }
        }

        Card {
            objectName: "missingRecap"
            visible: root.detail.detailBody === "missing"
            RowLayout {
                spacing: 6
                SymbolIcon {
                    symbol: "doc.plaintext"
                    size: 13
                    color: Style.primaryText
                }
                Label {
                    objectName: "missingRecapTitle"
                    Layout.fillWidth: true
                    text: "Transcript saved, no recap yet"
                    font: Style.subheadlineSemibold
                    wrapMode: Text.Wrap
                    Accessible.name: text
                }
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: "This recording has transcript.md but no recap.md. You can still copy or open the transcript from here, or generate the recap again."
                font: Style.footnoteFont
                color: Style.secondaryText
                Accessible.name: text
            }
            // On two lines where the pane is too narrow for both (the window's default width).
            Flow {
                visible: root.detail.selectedHasTranscript
                Layout.fillWidth: true
                spacing: 14
                SettingsHoverButton {
                    objectName: "generateRecap"
                    text: root.actions.isGeneratingShownRecap ? "Generating recap…" : "Generate recap"
                    systemImage: root.actions.isGeneratingShownRecap ? "clock" : "sparkles"
                    enabled: !root.actions.isGeneratingRecap
                    onClicked: root.actions.regenerateRecap()
                }
                SettingsHoverButton {
                    objectName: "openTranscript"
                    text: "Open transcript"
                    systemImage: "arrow.up.right.square"
                    onClicked: root.actions.openShownTranscriptFile()
                }
            }
            TextEdit {
                objectName: "generationError"
                visible: root.actions.recapGenerationError.length > 0
                Layout.fillWidth: true
                text: root.actions.recapGenerationError
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font: Style.captionFont
                color: Style.orangeText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Item {
            visible: root.detail.detailBody !== "preview"
            Layout.fillHeight: true
        }
    }
}
