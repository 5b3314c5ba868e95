// The tag and suggestion chips in their rows: removing a chip asks once, with its text; a
// suggestion adds itself; rows break by the shared plan; a long text is cut at 176 pixels.
import QtQuick
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 600
    height: 240

    ViewTestCase {
        id: testCase
        name: "Chips"
        when: windowShown

        Component {
            id: card
            FloatingPanelBackground {
                padding: 12
                property alias tags: tags
                property alias suggestions: suggestions
                Column {
                    spacing: 10
                    TagFlowLayout {
                        id: tags
                    }
                    SuggestionFlowLayout {
                        id: suggestions
                    }
                }
            }
        }
        Component {
            id: signalSpy
            SignalSpy {}
        }

        function makeCard(tags, suggestions) {
            const panel = createTemporaryObject(card, root)
            verify(panel)
            panel.tags.tags = tags
            panel.suggestions.tags = suggestions
            waitForRendering(panel)
            return panel
        }

        function chips(layout) {
            const found = []
            const walk = item => {
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i]
                    if (child.tag !== undefined && child.objectName === "" && child.visible)
                        found.push(child)
                    walk(child)
                }
            }
            walk(layout)
            return found
        }

        function test_removingAChipAsksOnceWithItsText() {
            const panel = makeCard(["Budget", "Q3 planning", "Ana"], [])
            const removals = createTemporaryObject(signalSpy, root, { target: panel.tags, signalName: "remove" })
            const chip = chips(panel.tags).find(c => c.tag === "Q3 planning")
            verify(chip, "the chip is there")
            mouseClick(findChild(chip, "remove"))
            compare(removals.count, 1)
            compare(removals.signalArguments[0][0], "Q3 planning")
            compare(findChild(chip, "remove").Accessible.name, "Remove Q3 planning")
        }

        function test_aSuggestionAddsItself() {
            const panel = makeCard([], ["Marketing", "Ben"])
            const adds = createTemporaryObject(signalSpy, root, { target: panel.suggestions, signalName: "add" })
            const chip = chips(panel.suggestions).find(c => c.tag === "Ben")
            mouseClick(chip)
            compare(adds.count, 1)
            compare(adds.signalArguments[0][0], "Ben")
        }

        function test_rowsBreakByThePlanAndLongTextsAreCut() {
            const ten = ["alpha-beta", "gamma-delt", "epsilon-ze", "eta-theta-", "iota-kappa", "lambda-mu-"]
            const longText = "A very long tag that certainly does not fit inside one chip"
            const panel = makeCard(ten, [longText, "Short"])
            const tagChips = chips(panel.tags)
            compare(tagChips.length, 6)
            // Five share the first row; the sixth starts the second.
            for (let i = 1; i < 5; ++i)
                compare(tagChips[i].mapToItem(root, 0, 0).y, tagChips[0].mapToItem(root, 0, 0).y, "chip " + i)
            verify(tagChips[5].mapToItem(root, 0, 0).y > tagChips[0].mapToItem(root, 0, 0).y, "the sixth wraps")
            const longChip = chips(panel.suggestions).find(c => c.tag === longText)
            const text = findChild(longChip, "text")
            compare(text.width, 176)
            verify(text.truncated)
            UiTest.shoot(panel, "Chips", "rows")
        }

        function test_noTagsShowNothing() {
            const panel = makeCard([], [])
            compare(chips(panel.tags).length, 0)
            compare(chips(panel.suggestions).length, 0)
        }
    }
}
