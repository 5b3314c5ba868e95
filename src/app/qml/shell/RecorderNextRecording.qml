// What the next recording will do: the mode with the provider's logo (a lock for the local
// transcript) and its model, the Whisper language when a transcript is made locally, and the
// folder the recording goes to when there are folders besides the main one.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property RecorderStatusModel model
    readonly property color cardFill: Style.insetFill
    readonly property color cardOutline: Style.cardStroke

    spacing: 8

    component Tile: Rectangle {
        id: tile

        property string symbol
        property bool logo: false
        property int tileSize: 22

        implicitWidth: tileSize
        implicitHeight: tileSize
        radius: tileSize > 22 ? 7 : 6
        color: Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.11)

        SymbolIcon {
            anchors.centerIn: parent
            symbol: tile.symbol
            ownColors: tile.logo
            color: Style.accentText
            size: tile.logo ? 16 : 12
        }
    }

    component CardTitle: ColumnLayout {
        id: cardTitle

        property string title
        property string subtitle

        Layout.fillWidth: true
        spacing: 1

        Text {
            text: cardTitle.title
            font: Style.font(10, Font.DemiBold)
            color: Style.primaryText
            Accessible.ignored: true
        }

        Text {
            Layout.fillWidth: true
            text: cardTitle.subtitle
            font: Style.caption2Font
            color: Style.secondaryText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            Accessible.ignored: true
        }
    }

    component Card: Rectangle {
        default property alias content: inner.data

        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight + 20
        radius: Style.rowRadius
        color: root.cardFill
        border.width: 1
        border.color: root.cardOutline

        ColumnLayout {
            id: inner

            anchors.fill: parent
            anchors.margins: 10
            spacing: 8
        }
    }

    Text {
        Layout.leftMargin: 2
        text: qsTr("NEXT RECORDING")
        font.pixelSize: 10
        font.weight: Font.DemiBold
        font.letterSpacing: 0.6
        color: Style.secondaryText
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Rectangle {
        objectName: "modeRow"
        Layout.fillWidth: true
        implicitHeight: modeContent.implicitHeight + 20
        radius: Style.chipRadius
        color: Style.thinMaterialFill
        border.width: 1
        border.color: root.cardOutline
        Accessible.role: Accessible.StaticText
        Accessible.name: root.model.modeTitle + ", " + root.model.modeSubtitle

        RowLayout {
            id: modeContent

            anchors.fill: parent
            anchors.margins: 10
            spacing: 9

            Tile {
                objectName: "modeTile"
                tileSize: 26
                symbol: root.model.modeShowsLock ? "lock.fill" : root.model.providerLogo
                logo: !root.model.modeShowsLock
            }

            CardTitle {
                objectName: "modeTitle"
                title: root.model.modeTitle
                subtitle: root.model.modeSubtitle
            }
        }
    }

    Card {
        objectName: "languageCard"
        visible: root.model.showsLanguageCard

        RowLayout {
            spacing: 8

            Tile {
                symbol: "globe"
            }

            CardTitle {
                title: qsTr("Language")
                subtitle: qsTr("Whisper input")
            }
        }

        // One choice of three: a screen reader names the group once and each segment by its label,
        // and the keyboard reaches it as one stop whose arrows move the choice (RadioChoice).
        RowLayout {
            id: languageGroup

            objectName: "languageGroup"
            Layout.fillWidth: true
            spacing: 0
            Accessible.role: Accessible.Grouping
            Accessible.name: qsTr("Whisper language")

            // Made once for the three: a segment made again for each choice would take the keys
            // away from the group as the arrows move them.
            Repeater {
                model: root.model.languageChoices.length

                RadioChoice {
                    id: languageButton

                    required property int index
                    readonly property var modelData: root.model.languageChoices[index]

                    objectName: "language_" + modelData.value
                    group: languageGroup
                    focusRadius: Style.tagRadius
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    topPadding: 6
                    bottomPadding: 6
                    leftPadding: 8
                    rightPadding: 8
                    text: modelData.label
                    chosen: modelData.selected
                    Accessible.name: text
                    onClicked: root.model.selectLanguage(modelData.value)

                    background: Rectangle {
                        radius: Style.tagRadius
                        color: languageButton.chosen ? Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.22)
                                                     : Style.alpha(Style.gray, 0.1)
                    }

                    contentItem: Text {
                        text: languageButton.text
                        font: Style.caption2Font
                        color: Style.primaryText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                }
            }
        }
    }

    Card {
        objectName: "folderCard"
        visible: root.model.showsFolderCard

        RowLayout {
            spacing: 8

            Tile {
                symbol: "folder.fill"
            }

            CardTitle {
                title: qsTr("Folder")
                subtitle: root.model.folderSubtitle
            }
        }

        FocusButton {
            id: folderButton
            focusRadius: Style.rowRadius

            objectName: "folderPicker"
            Layout.fillWidth: true
            hoverEnabled: true
            ToolTip.visible: hovered && !folderMenu.visible
            ToolTip.text: root.model.folderMenuHelp
            ToolTip.delay: 600
            accessibleRole: Accessible.ButtonMenu
            Accessible.name: qsTr("Folder: %1").arg(root.model.currentFolderName)
            Accessible.description: root.model.folderMenuHelp

            onClicked: folderMenu.open()

            background: Rectangle {
                radius: Style.rowRadius
                color: root.cardFill
                border.width: 1
                border.color: root.cardOutline
            }

            contentItem: RowLayout {
                spacing: 5

                Text {
                    objectName: "folderName"
                    Layout.fillWidth: true
                    Layout.leftMargin: 9
                    Layout.topMargin: 6
                    Layout.bottomMargin: 6
                    text: root.model.currentFolderName
                    font: Style.font(10, Font.DemiBold)
                    color: Style.primaryText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.ignored: true
                }

                SymbolIcon {
                    Layout.rightMargin: 9
                    symbol: "chevron.down"
                    color: Style.secondaryText
                    size: 8
                }
            }

            SchemePopup {
                id: folderMenu

                // The list's height: what the window leaves below the button, at most 320.
                property real listMaxHeight: 320

                objectName: "folderMenu"
                y: folderButton.height + 2
                padding: 4
                onAboutToShow: {
                    const below = folderButton.mapToItem(null, 0, folderButton.height).y
                    const notice = root.model.folderLimitNotice.length > 0 ? 44 : 0
                    listMaxHeight = Math.max(120, Math.min(320, Overlay.overlay.height - below - 16 - notice))
                }

                contentItem: Column {
                    // Above the list, so that it shows however far the menu reaches.
                    Text {
                        objectName: "folderLimitNotice"
                        visible: text.length > 0
                        width: 200
                        leftPadding: 8
                        rightPadding: 8
                        bottomPadding: 4
                        text: root.model.folderLimitNotice
                        font: Style.font(9)
                        color: Style.secondaryText
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    // Only the rows in sight are made: the list may be long.
                    ListView {
                        objectName: "folderList"
                        implicitWidth: 200
                        implicitHeight: Math.min(contentHeight, folderMenu.listMaxHeight)
                        width: 200
                        height: implicitHeight
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: root.model.folderChoices
                        ScrollBar.vertical: ScrollBar {}

                        delegate: SchemeMenuItem {
                            required property var model

                            width: 200
                            text: model.name
                            icon.source: Style.symbolSource(model.checked ? "checkmark" : "folder", Style.primaryText)
                            Accessible.role: Accessible.MenuItem
                            Accessible.name: text
                            onClicked: {
                                folderMenu.close()
                                root.model.selectFolder(model.slug)
                            }
                        }
                    }
                }
            }
        }
    }
}
