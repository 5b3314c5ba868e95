// The floating panels' two buttons on their dark card: the pill's dot wins over its symbol and a
// long title widens it; hovering changes each role's fill as its table says; the round button's
// glyph is white only when destructive; a click runs once; tooltips as given, each in a window of its
// own beside the panel's, never over it.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 420
    height: 160

    ViewTestCase {
        id: testCase
        name: "OverlayButtons"
        when: windowShown

        Component {
            id: card
            FloatingPanelBackground {
                padding: 14
                property alias row: row
                Row {
                    id: row
                    spacing: 8
                }
            }
        }
        Component {
            id: pill
            OverlayPillButton {}
        }
        Component {
            id: icon
            OverlayIconButton {}
        }

        function makeCard() {
            const made = createTemporaryObject(card, root)
            verify(made)
            return made
        }

        function hover(item) {
            mouseMove(item, item.width / 2, item.height / 2)
            tryVerify(() => item.hovered, 1000, "hovered")
        }

        function leave(item) {
            mouseMove(root, root.width - 1, root.height - 1)
            tryVerify(() => !item.hovered, 1000, "left")
        }

        // The button's tip once it shows, in a window that shares no pixel with the button's.
        function tipShownBeside(button, why) {
            tryVerify(() => button.tip.shown, 3000, why)
            const tip = button.tip.tipWindow, panel = button.Window.window
            verify(tip && tip !== panel, "a window of its own")
            verify(tip.x >= panel.x + panel.width || tip.x + tip.width <= panel.x ||
                   tip.y >= panel.y + panel.height || tip.y + tip.height <= panel.y,
                   "beside the panel: " + [tip.x, tip.y, tip.width, tip.height] + " against "
                   + [panel.x, panel.y, panel.width, panel.height])
            return tip
        }

        function test_aPillWithADotAndASymbolShowsOnlyTheDot() {
            const panel = makeCard()
            const both = createTemporaryObject(pill, panel.row, { title: "Recording", systemImage: "mic.fill",
                                                                   dotColor: "#FF3B30", role: "neutral" })
            const stop = createTemporaryObject(pill, panel.row, { title: "Stop", systemImage: "stop.fill",
                                                                   role: "destructive" })
            const symbolOnly = createTemporaryObject(pill, panel.row, { title: "Pause", systemImage: "pause.fill" })
            const plain = createTemporaryObject(pill, panel.row, { title: "Later", role: "quiet" })
            waitForRendering(panel)
            verify(findChild(both, "dot").visible)
            verify(!findChild(both, "symbol").visible)
            verify(!findChild(symbolOnly, "dot").visible)
            verify(findChild(symbolOnly, "symbol").visible)
            tryCompare(findChild(symbolOnly, "symbol"), "status", Image.Ready)
            tryCompare(findChild(stop, "symbol"), "status", Image.Ready)
            verify(!findChild(plain, "dot").visible && !findChild(plain, "symbol").visible)
            UiTest.shoot(panel, "OverlayButtons", "pills")
            // A long title widens the pill instead of being cut.
            const shortPill = createTemporaryObject(pill, root, { title: "Go", y: 100 })
            const longPill = createTemporaryObject(pill, root, { title: "Start recording this meeting now", y: 130 })
            verify(longPill.width > shortPill.width + 100, longPill.width + " vs " + shortPill.width)
            compare(findChild(longPill, "title").truncated, false)
            compare(both.height, findChild(both, "title").implicitHeight + 10)
        }

        function test_hoveringAPillChangesItsFillByRole() {
            const rows = [
                { role: "primary", rest: 0.8, hover: 1.0 },
                { role: "quiet", rest: 0.1, hover: 0.18 },
                { role: "neutral", rest: 0.14, hover: 0.24 },
                { role: "destructive", rest: 0.82, hover: 1.0 },
            ]
            for (const row of rows) {
                const button = createTemporaryObject(pill, root, { title: row.role, role: row.role, roleColor: "#34C759",
                                                                   x: 20, y: 20 })
                const fill = findChild(button, "fill")
                fuzzyCompare(fill.color.a, row.rest, 0.01, row.role + " at rest")
                hover(button)
                tryVerify(() => Math.abs(fill.color.a - row.hover) < 0.01, 1000, row.role + " hovered: " + fill.color.a)
                leave(button)
                button.destroy()
            }
        }

        function test_hoveringAnIconButtonChangesItsFillByRole() {
            const panel = makeCard()
            const rows = [
                { role: "active", rest: 1.0, hover: 0.9, white: false },
                { role: "neutral", rest: 1.0, hover: 0.86, white: false },
                { role: "destructive", rest: 0.8, hover: 0.96, white: true },
                { role: "warning", rest: 1.0, hover: 0.9, white: false },
            ]
            const buttons = []
            for (const row of rows)
                buttons.push(createTemporaryObject(icon, panel.row, { systemImage: "xmark", role: row.role,
                                                                      roleColor: "#34C759", help: row.role }))
            for (const button of buttons)
                tryCompare(findChild(button, "glyph"), "status", Image.Ready)
            waitForRendering(panel)
            UiTest.shoot(panel, "OverlayButtons", "icons")
            for (let i = 0; i < rows.length; ++i) {
                const row = rows[i], button = buttons[i]
                const fill = findChild(button, "fill"), glyph = findChild(button, "glyph")
                fuzzyCompare(fill.color.a, row.rest, 0.01, row.role + " at rest")
                compare(glyph.color.r === 1 && glyph.color.g === 1, row.white, row.role + " glyph")
                hover(button)
                tryVerify(() => Math.abs(fill.color.a - row.hover) < 0.01, 1000, row.role + " hovered: " + fill.color.a)
                compare(glyph.color.r === 1 && glyph.color.g === 1, row.white, row.role + " glyph hovered")
                tryCompare(button, "scale", 1.1)
                tipShownBeside(button, "the tooltip is always attached")
                leave(button)
                tryCompare(button, "scale", 1)
            }
            compare(buttons[0].Accessible.name, "active")
        }

        function test_aClickRunsTheActionOnceAndTooltipsAreAsGiven() {
            const withHelp = createTemporaryObject(pill, root, { title: "Stop", help: "Stop the recording", x: 10, y: 10 })
            const emptyHelp = createTemporaryObject(pill, root, { title: "Empty", help: "", x: 10, y: 60 })
            const noHelp = createTemporaryObject(pill, root, { title: "None", x: 10, y: 110 })
            const clicks = createTemporaryObject(signalSpy, root, { target: withHelp, signalName: "clicked" })
            hover(withHelp)
            mouseClick(withHelp)
            compare(clicks.count, 1)
            // The press put the tip away until the pointer leaves.
            leave(withHelp)
            hover(withHelp)
            const tip = tipShownBeside(withHelp, "the pill's help")
            compare(tip.text, "Stop the recording")
            waitForRendering(tip.contentItem)
            UiTest.shoot(tip.contentItem, "OverlayButtons", "tooltip")
            hover(emptyHelp)
            tipShownBeside(emptyHelp, "an empty help text is an empty tooltip")
            verify(!withHelp.tip.shown, "one tip at a time")
            compare(tip.text, "")
            hover(noHelp)
            wait(1000)
            verify(!noHelp.tip.shown, "no help, no tooltip")
            verify(!tip.visible)
        }

        Component {
            id: signalSpy
            SignalSpy {}
        }
    }
}
