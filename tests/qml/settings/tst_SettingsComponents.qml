// The settings pages' shared components: the hover button (rest look while disabled, red when
// destructive whatever the tint, 8×4 and compact 6×3 padding), the hover card (no lift while
// disabled), the page header's subtitle cut after two lines while a section's wraps on, the row's
// fixed label and bounded control, and the card fills and outlines of the light and dark schemes.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 560
    height: 620

    ViewTestCase {
        id: testCase
        name: "SettingsComponents"
        when: windowShown

        Component {
            id: page
            Rectangle {
                width: 520
                height: column.implicitHeight + 40
                color: Style.dark ? Style.hex("#08080A") : Style.hex("#F2F2F4")
                property alias header: header
                property alias card: card
                property alias section: section
                property alias row: row
                property alias refresh: refresh
                property alias remove: remove
                property alias notice: notice
                property alias warning: warning
                ColumnLayout {
                    id: column
                    x: 20
                    y: 20
                    width: 480
                    spacing: 16
                    SettingsPageHeader {
                        id: header
                        Layout.fillWidth: true
                        title: "Recording"
                        subtitle: "Microphone, system audio, and how each meeting is captured"
                        systemImage: "waveform"
                    }
                    SettingsCard {
                        id: card
                        Layout.fillWidth: true
                        ColumnLayout {
                            width: parent.width
                            spacing: 12
                            SettingsSubsectionHeader {
                                id: section
                                Layout.fillWidth: true
                                title: "Recording folders"
                                subtitle: "Where new recordings go"
                                systemImage: "folder"
                            }
                            SettingsRow {
                                id: row
                                Layout.fillWidth: true
                                label: "Folder"
                                labelWidth: 120
                                controlWidth: 200
                                SchemeTextField {
                                    text: "Meetings"
                                }
                            }
                            RowLayout {
                                SettingsHoverButton {
                                    id: refresh
                                    text: "Refresh"
                                    systemImage: "arrow.clockwise"
                                }
                                SettingsHoverButton {
                                    id: remove
                                    text: "Remove"
                                    isDestructive: true
                                    compact: true
                                    tint: "#34C759"
                                }
                                SelectionMenuLabel {
                                    isSelected: true
                                    title: "Meetings"
                                }
                            }
                        }
                    }
                    Item {
                        id: warning
                        Layout.fillWidth: true
                        implicitHeight: notice.implicitHeight + 24
                        SettingsWarningCardBackground {
                            anchors.fill: parent
                        }
                        SettingsNoticeText {
                            id: notice
                            x: 12
                            y: 12
                            width: parent.width - 24
                            title: "The command-line tool is not installed"
                            detail: "Install it to export recaps from the Recaps page and to run recaps again after people change."
                        }
                    }
                }
            }
        }
        Component {
            id: hoverButton
            SettingsHoverButton {}
        }
        Component {
            id: hoverCard
            SettingsHoverCard {
                Rectangle {
                    implicitWidth: 200
                    implicitHeight: 60
                    radius: 12
                    color: Style.cardFill
                }
            }
        }
        Component {
            id: headerComponent
            SettingsPageHeader {}
        }
        Component {
            id: sectionComponent
            SettingsSubsectionHeader {}
        }

        function hover(item) {
            mouseMove(item, item.width / 2, item.height / 2)
        }

        function leave() {
            mouseMove(root, root.width - 1, root.height - 1)
        }

        function test_theComponentsTogetherLightAndDark() {
            const made = createTemporaryObject(page, root)
            verify(made)
            waitForRendering(made)
            tryCompare(findChild(made.header, "tile").children[2], "status", Image.Ready)
            UiTest.shoot(made, "SettingsComponents", "page")
            hover(made.refresh)
            tryVerify(() => made.refresh.active)
            tryVerify(() => findChild(made.refresh, "capsule").color.a > 0.1)
            UiTest.shoot(made, "SettingsComponents", "button-hovered")
            leave()
        }

        function test_cardFillsAndOutlinesFollowTheScheme() {
            const made = createTemporaryObject(page, root)
            waitForRendering(made)
            const rows = [
                { dark: false, fill: "#FFFFFF", stroke: Qt.rgba(0, 0, 0, 0.09), inset: "#F4F4F6" },
                { dark: true, fill: "#16161B", stroke: Qt.rgba(1, 1, 1, 0.07), inset: "#1D1D23" },
            ]
            for (const row of rows) {
                UiTest.setDark(row.dark)
                tryCompare(Style, "dark", row.dark)
                waitForRendering(made)
                verify(UiTest.colorNear(made.card.background.color, row.fill), "card " + made.card.background.color)
                verify(UiTest.colorNear(made.card.background.border.color, row.stroke), "outline " + made.card.background.border.color)
                // As drawn: a point of the card's padding, beside its content.
                const shot = grabImage(made.card)
                verify(UiTest.colorNear(shot.pixel(made.card.width - 8, made.card.height / 2), row.fill, 3),
                       "drawn " + shot.pixel(made.card.width - 8, made.card.height / 2))
                const tile = findChild(made.section, "tile")
                verify(UiTest.colorNear(findChild(tile.children[0], "inset").color, row.inset), "tile inset")
                verify(UiTest.colorNear(findChild(made.header, "accentFill").border.color,
                                        Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.14)))
            }
            UiTest.restoreScheme()
        }

        function test_aHoveredButtonTakesTheTintUnlessDisabledAndRedWhenDestructive() {
            const rows = [
                { name: "tinted", props: { text: "Open", tint: "#34C759" }, color: "#34C759" },
                { name: "destructive", props: { text: "Delete", tint: "#34C759", isDestructive: true }, color: "red" },
                { name: "accent", props: { text: "Refresh" }, color: "accent" },
            ]
            for (const row of rows) {
                const button = createTemporaryObject(hoverButton, root, row.props)
                const expected = row.color === "red" ? Style.red : row.color === "accent" ? Style.accent : row.color
                const capsule = findChild(button, "capsule"), label = findChild(button, "label")
                compare(capsule.color.a, 0, row.name + " at rest")
                verify(UiTest.colorNear(label.color, Style.secondaryText), row.name + " rests secondary")
                hover(button)
                tryVerify(() => button.active, 1000, row.name)
                // The text in the tint's readable form, the capsule in the tint itself.
                verify(UiTest.colorNear(label.color, Style.readable(expected)), row.name + ": " + label.color)
                tryVerify(() => Math.abs(capsule.color.a - 0.12) < 0.01, 1000, row.name + " capsule " + capsule.color)
                verify(UiTest.colorNear(Qt.rgba(capsule.color.r, capsule.color.g, capsule.color.b, 1), expected))
                // Disabled while hovered: back to rest at once.
                button.enabled = false
                verify(!button.active)
                tryVerify(() => capsule.color.a === 0, 1000)
                verify(UiTest.colorNear(label.color, Style.secondaryText))
                leave()
                button.destroy()
            }
            // Entering while disabled leaves the rest look.
            const disabled = createTemporaryObject(hoverButton, root, { text: "Off", enabled: false })
            hover(disabled)
            wait(50)
            verify(!disabled.active)
            compare(findChild(disabled, "capsule").color.a, 0)
            leave()
        }

        function test_compactButtonsArePaddedLessAndTheCapsuleCoversThePadding() {
            const normal = createTemporaryObject(hoverButton, root, { text: "Same" })
            const compact = createTemporaryObject(hoverButton, root, { text: "Same", compact: true, y: 40 })
            compare([normal.leftPadding, normal.rightPadding, normal.topPadding, normal.bottomPadding], [8, 8, 4, 4])
            compare([compact.leftPadding, compact.rightPadding, compact.topPadding, compact.bottomPadding], [6, 6, 3, 3])
            compare(normal.width - compact.width, 4)
            compare(normal.height - compact.height, 2)
            const capsule = findChild(normal, "capsule")
            compare(capsule.width, normal.width)
            compare(capsule.height, normal.height)
            // The padding is part of the target: a press at its edge clicks.
            const clicks = createTemporaryObject(spy, root, { target: normal, signalName: "clicked" })
            mouseClick(normal, 2, normal.height / 2)
            compare(clicks.count, 1)
        }

        Component {
            id: spy
            SignalSpy {}
        }

        function test_aHoverCardLiftsOnlyWhileEnabled() {
            const card = createTemporaryObject(hoverCard, root, { x: 40, y: 40 })
            compare(card.scale, 1)
            hover(card)
            tryCompare(card, "scale", 1.015)
            compare(card.background.blur, 8)
            compare(card.background.offsetY, 3)
            card.enabled = false
            tryCompare(card, "scale", 1)
            compare(card.background.blur, 0)
            leave()
            hover(card)
            wait(50)
            compare(card.scale, 1, "entering while disabled")
            leave()
        }

        function test_thePageSubtitleStopsAtTwoLinesAndTheSectionsWraps() {
            const longText = "Choose how Murmelvane records your meetings, which microphone it listens to, whether the " +
                         "sound of the call is captured too, and how each recording is processed after it ends."
            const header = createTemporaryObject(headerComponent, root, { width: 300, title: "Recording",
                                                                          subtitle: longText, systemImage: "waveform" })
            const section = createTemporaryObject(sectionComponent, root, { width: 300, title: "Recording",
                                                                            subtitle: longText, systemImage: "folder", y: 100 })
            waitForRendering(header)
            const cut = findChild(header, "subtitle")
            compare(cut.lineCount, 2)
            verify(cut.truncated)
            const wrapped = findChild(section, "subtitle")
            verify(wrapped.lineCount > 2, "lines: " + wrapped.lineCount)
            verify(!wrapped.truncated)
            compare(header.bottomPadding, 2)
        }

        function test_theRowKeepsTheLabelWidthAndBoundsTheControl() {
            const made = createTemporaryObject(page, root)
            waitForRendering(made)
            const label = findChild(made.row, "label"), control = findChild(made.row, "control")
            compare(label.width, 120)
            made.row.label = "A label far longer than the column it is given"
            waitForRendering(made)
            compare(label.width, 120)
            verify(label.lineCount > 1, "a long label wraps")
            verify(control.width <= 200, "control " + control.width)
            compare(control.x, 120 + 12)
        }
    }
}
