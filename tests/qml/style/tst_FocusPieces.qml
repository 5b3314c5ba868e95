// The keyboard and screen-reader behaviour every clickable piece shares (FocusButton for our own
// looks, the scheme's stock controls): the Tab chain in order and back with Shift+Tab, a tab bar as
// one stop moved with the arrows; Space, Return and Enter press the focused button once, before a
// window's Return shortcut, and nothing while it is disabled; the accessibility Press, Toggle,
// Increase and Decrease act once as a person's click or move does, and a role given in place of a
// push button's is kept once accessibility is on; the focus ring in the style's focus colour after
// Tab, never after a click, in both schemes; the scrolling area follows the focus of Tab, and not
// an item that holds the keys without being a stop of it.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 520
    height: 360

    ViewTestCase {
        id: testCase
        name: "FocusPieces"
        when: windowShown

        Component {
            id: row
            Rectangle {
                id: surface

                property int customClicks: 0
                property int stockClicks: 0
                property int shortcuts: 0
                property int switchToggles: 0
                property bool switchOn: false
                property string mode: "hold"
                property int laterClicks: 0
                property int menuTriggers: 0
                property int moves: 0

                width: 520
                height: 360
                color: Style.windowFill

                Shortcut {
                    sequences: ["Return", "Enter"]
                    onActivated: ++surface.shortcuts
                }

                SchemeTextField {
                    objectName: "field"
                    x: 10
                    y: 10
                    width: 120
                }
                FocusButton {
                    objectName: "custom"
                    x: 140
                    y: 10
                    width: 80
                    height: 28
                    focusRadius: 6
                    text: "Custom"
                    Accessible.name: text
                    onClicked: ++surface.customClicks
                    background: Rectangle {
                        radius: 6
                        color: Style.buttonFill
                    }
                }
                SchemeButton {
                    objectName: "stock"
                    x: 240
                    y: 10
                    text: "Stock"
                    highlighted: true
                    Accessible.name: text
                    onClicked: ++surface.stockClicks
                }
                SchemeSwitch {
                    objectName: "toggle"
                    x: 360
                    y: 10
                    Accessible.name: "Toggle"
                    isOn: surface.switchOn
                    onToggled: {
                        ++surface.switchToggles
                        surface.switchOn = checked
                    }
                }
                TabBar {
                    objectName: "modes"
                    x: 10
                    y: 70
                    width: 300
                    currentIndex: ["toggle", "hold", "hybrid"].indexOf(surface.mode)
                    Repeater {
                        model: ["toggle", "hold", "hybrid"]
                        SchemeTabButton {
                            required property string modelData
                            objectName: "mode-" + modelData
                            text: modelData
                            Accessible.name: text
                            onClicked: surface.mode = modelData
                        }
                    }
                }
                FocusButton {
                    objectName: "later"
                    x: 340
                    y: 70
                    width: 80
                    height: 28
                    text: "Later"
                    enabled: false
                    onClicked: ++surface.laterClicks
                }
                FocusButton {
                    objectName: "chip"
                    x: 10
                    y: 130
                    width: 60
                    height: 20
                    focusPolicy: Qt.NoFocus
                    accessibleRole: Accessible.Link
                    Accessible.name: "Drive: uploaded"
                }
                SchemeSlider {
                    objectName: "level"
                    x: 90
                    y: 120
                    width: 200
                    from: 0
                    to: 1
                    stepSize: 0.1
                    value: 0.5
                    Accessible.name: "Level"
                    onMoved: ++surface.moves
                }
                SchemeComboBox {
                    objectName: "choice"
                    x: 300
                    y: 120
                    model: ["One", "Two"]
                    Accessible.name: "Choice"
                }
                SchemeMenu {
                    objectName: "menu"
                    SchemeMenuItem {
                        objectName: "entry"
                        text: "Entry"
                        Accessible.name: text
                        onTriggered: ++surface.menuTriggers
                    }
                }
                FocusButton {
                    objectName: "last"
                    x: 10
                    y: 180
                    width: 80
                    height: 28
                    text: "Last"
                    Accessible.name: text
                }
            }
        }

        Component {
            id: scrolled
            Flickable {
                id: flick
                width: 200
                height: 100
                clip: true
                contentWidth: 200
                contentHeight: column.height
                Column {
                    id: column
                    objectName: "column"
                    spacing: 10
                    Repeater {
                        model: 12
                        FocusButton {
                            required property int index
                            objectName: "item" + index
                            width: 180
                            height: 30
                            text: "Item " + index
                        }
                    }
                }
                FocusScroller {
                    flickable: flick
                }
            }
        }

        function made() {
            const view = createTemporaryObject(row, root)
            verify(view)
            waitForRendering(view)
            return view
        }

        function focusedName() {
            const item = root.Window.activeFocusItem
            return item ? item.objectName : "(none)"
        }

        function initTestCase() {
            UiTest.startScreenReader()
        }

        function init() {
            UiTest.restoreScheme()
        }

        function cleanup() {
            UiTest.restoreScheme()
        }

        function test_tabReachesEveryPieceInOrderAndShiftTabGoesBack() {
            const view = made()
            findChild(view, "field").forceActiveFocus(Qt.TabFocusReason)
            // The disabled button, the slider's neighbours… in the order they stand; the tab bar is
            // one stop, at its chosen tab; a chip that takes no focus is passed over.
            const order = ["custom", "stock", "toggle", "mode-hold", "level", "choice", "last"]
            for (const name of order) {
                keyClick(Qt.Key_Tab)
                compare(focusedName(), name, "Tab")
            }
            for (const name of order.slice(0, -1).reverse()) {
                keyClick(Qt.Key_Tab, Qt.ShiftModifier)
                compare(focusedName(), name, "Shift+Tab")
            }
        }

        function test_spaceReturnAndEnterPressTheFocusedButtonOnceBeforeTheWindowsShortcut() {
            const data = [
                { name: "custom", counter: "customClicks" },
                { name: "stock", counter: "stockClicks" },
            ]
            for (const entry of data) {
                const view = made()
                findChild(view, entry.name).forceActiveFocus(Qt.TabFocusReason)
                for (const key of [Qt.Key_Space, Qt.Key_Return, Qt.Key_Enter]) {
                    const before = view[entry.counter]
                    keyClick(key)
                    compare(view[entry.counter], before + 1, entry.name + ": key " + key)
                }
                compare(view.shortcuts, 0, entry.name + ": the focused button takes Return, not the window")
                // Its Return shortcut would stand beside the next view's and make both ambiguous.
                view.destroy()
                wait(0)
            }
            // Focus on a field: Return is the window's again.
            const view = made()
            findChild(view, "field").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            compare(view.shortcuts, 1)
            // A switch flips on Space and Return, once each.
            const toggle = findChild(view, "toggle")
            toggle.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            compare(view.switchToggles, 2)
            verify(!toggle.checked)
        }

        function test_theTabBarsArrowsChooseTheNeighbouringTab() {
            const view = made()
            findChild(view, "mode-hold").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Right)
            compare(view.mode, "hybrid", "chosen as a click chooses it")
            compare(focusedName(), "mode-hybrid")
            verify(findChild(view, "mode-hybrid").visualFocus, "the ring follows")
            keyClick(Qt.Key_Right)
            compare(view.mode, "hybrid", "held at the last tab")
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Left)
            compare(view.mode, "toggle")
            compare(focusedName(), "mode-toggle")
        }

        function test_theAccessibleActionsActOnceAsAPersonsClickOrMoveDoes() {
            const view = made()
            const cases = [
                { name: "custom", action: "Press", check: () => view.customClicks === 1 },
                { name: "stock", action: "Press", check: () => view.stockClicks === 1 },
                { name: "toggle", action: "Toggle",
                  check: () => view.switchToggles === 1 && findChild(view, "toggle").checked },
                { name: "mode-toggle", action: "Press", check: () => view.mode === "toggle" },
                { name: "level", action: "Increase",
                  check: () => view.moves === 1 && Math.abs(findChild(view, "level").value - 0.6) < 1e-6 },
                { name: "level", action: "Decrease",
                  check: () => view.moves === 2 && Math.abs(findChild(view, "level").value - 0.5) < 1e-6 },
                { name: "choice", action: "Press", check: () => findChild(view, "choice").popup.opened },
            ]
            for (const entry of cases) {
                const item = findChild(view, entry.name)
                verify(UiTest.doAccessibleAction(item, entry.action),
                       entry.name + " offers " + entry.action + ": " + UiTest.accessibleActions(item))
                tryVerify(entry.check, 2000, entry.name + " " + entry.action)
            }
            findChild(view, "choice").popup.close()

            const menu = findChild(view, "menu")
            menu.open()
            tryVerify(() => menu.opened)
            const entryItem = menu.itemAt(0)
            verify(UiTest.doAccessibleAction(entryItem, "Press"), "the menu entry: " + UiTest.accessibleActions(entryItem))
            compare(view.menuTriggers, 1)
            tryVerify(() => !menu.visible, 2000, "the menu closes as after a click")

            // A disabled button offers Press but does nothing.
            verify(UiTest.doAccessibleAction(findChild(view, "later"), "Press"),
                   "the disabled button: " + UiTest.accessibleActions(findChild(view, "later")))
            compare(view.laterClicks, 0)

            // A control given another role than a push button's keeps it once accessibility is on
            // (Qt's controls take their default role again then).
            const chip = findChild(view, "chip")
            compare(chip.Accessible.role, Accessible.Link)
            compare(findChild(view, "custom").Accessible.role, Accessible.Button)
        }

        function test_theRingShowsInTheFocusColourAfterTabNeverAfterAClick() {
            for (const dark of [false, true]) {
                UiTest.setDark(dark)
                const view = made()
                const custom = findChild(view, "custom")
                const stock = findChild(view, "stock")
                for (const button of [custom, stock]) {
                    const ring = findChild(button, "focusRing")
                    mouseClick(button)
                    verify(button.activeFocus, "a click gives the focus")
                    verify(!ring.visible, "but no ring")
                    findChild(view, "field").forceActiveFocus(Qt.TabFocusReason)
                    keyClick(Qt.Key_Tab)
                    if (button === stock)
                        keyClick(Qt.Key_Tab)
                    verify(ring.visible, button.objectName + ": the ring after Tab")
                    compare(ring.border.color, Style.focusRing)
                    compare(ring.border.width, Style.focusRingWidth)
                    // Drawn a pixel clear of the button, over the window's fill: the ring's colour
                    // left of the button's middle, the fill again between ring and button.
                    waitForRendering(view)
                    // The ring lies 1 px clear of the button, 2 px wide: its inner pixel.
                    const ringX = -2
                    verify(UiTest.colorNear(UiTest.colorAt(button, ringX, button.height / 2), Style.focusRing, 3),
                           (dark ? "dark " : "light ") + button.objectName + ": " + UiTest.colorAt(button, ringX, button.height / 2))
                    verify(UiTest.contrast(Style.focusRing, Style.windowFill) >= 3,
                           "the ring stands off the window at 3:1")
                    UiTest.shoot(view, "FocusPieces", button.objectName + " focused")
                }
            }
        }

        function test_aScrollingAreaShowsTheItemTabReaches() {
            const flick = createTemporaryObject(scrolled, root)
            waitForRendering(flick)
            findChild(flick, "item0").forceActiveFocus(Qt.TabFocusReason)
            for (let index = 1; index < 12; ++index) {
                keyClick(Qt.Key_Tab)
                const item = findChild(flick, "item" + index)
                verify(item.activeFocus)
                const top = item.mapToItem(flick, 0, 0).y
                verify(top >= 0 && top + item.height <= flick.height, "item " + index + " shows, at " + top)
            }
            for (let index = 10; index >= 0; --index) {
                keyClick(Qt.Key_Tab, Qt.ShiftModifier)
                const top = findChild(flick, "item" + index).mapToItem(flick, 0, 0).y
                verify(top >= 0 && top + 30 <= flick.height, "back to item " + index + ", at " + top)
            }
            compare(flick.contentY, 0, "the first item with its margin brings the top back")
        }

        function test_anItemThatHoldsTheKeysWithoutBeingATabStopDoesNotScrollTheArea() {
            const flick = createTemporaryObject(scrolled, root)
            waitForRendering(flick)
            findChild(flick, "item0").forceActiveFocus(Qt.TabFocusReason)
            for (let index = 1; index <= 5; ++index)
                keyClick(Qt.Key_Tab)
            const shown = flick.contentY
            verify(shown > 0, "Tab scrolled to the sixth item")
            // A key capture takes the keys and gives them back to the column around the items.
            const column = findChild(flick, "column")
            column.forceActiveFocus()
            verify(column.activeFocus)
            compare(flick.contentY, shown, "the column taller than the area holds the keys: nothing moves")
        }
    }
}
