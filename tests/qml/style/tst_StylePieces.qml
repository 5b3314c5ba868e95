// The style's own pieces: the wrapping layout (items left to right, a new row when one does not
// fit, rows as tall as their tallest item, one row without a width), symbols drawn from the icon
// theme in one colour, the floating panels' card, and buttons, tabs and sliders in the scheme's
// colours.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 400
    height: 300

    ViewTestCase {
        id: testCase
        name: "StylePieces"
        when: windowShown

        Component {
            id: flow
            FlowLayout {
                spacing: 8
                Rectangle { width: 40; height: 20; color: "red" }
                Rectangle { width: 40; height: 30; color: "green" }
                Rectangle { width: 40; height: 10; color: "blue" }
            }
        }
        Component {
            id: symbolComponent
            SymbolIcon {}
        }
        Component {
            id: controls
            Rectangle {
                property alias bar: bar
                width: 400
                height: 110
                color: Style.windowFill
                Row {
                    x: 10
                    y: 10
                    spacing: 8
                    SchemeButton {
                        objectName: "default"
                        text: "Continue"
                        highlighted: true
                    }
                    SchemeButton {
                        objectName: "plain"
                        text: "Cancel"
                    }
                    SchemeButton {
                        objectName: "unavailable"
                        text: "Later"
                        highlighted: true
                        enabled: false
                    }
                }
                TabBar {
                    id: bar
                    x: 10
                    y: 60
                    width: 300
                    SchemeTabButton { text: "Toggle" }
                    SchemeTabButton { text: "Hold" }
                    SchemeTabButton { text: "Hybrid" }
                }
            }
        }
        Component {
            id: sliders
            Rectangle {
                width: 400
                height: 110
                color: Style.cardFill
                Column {
                    x: 20
                    y: 10
                    spacing: 10
                    SchemeSlider {
                        objectName: "available"
                        width: 300
                        value: 0.6
                    }
                    SchemeSlider {
                        objectName: "unavailable"
                        width: 300
                        value: 0.6
                        enabled: false
                    }
                }
            }
        }
        Component {
            id: modelSwitch
            // A switch over a setting that a model may refuse, or change later by itself.
            Item {
                property bool value: false
                property bool accepts: true
                property alias control: control
                width: 200
                height: 40
                SchemeSwitch {
                    id: control
                    text: "Keep audio"
                    isOn: parent.value
                    onToggled: if (parent.accepts) parent.value = checked
                }
            }
        }
        Component {
            id: card
            FloatingPanelBackground {
                padding: 20
                Text {
                    text: "Dictating"
                    color: "white"
                }
            }
        }

        function test_theFlowLayoutWrapsAtItsWidthAndKeepsOneRowWithoutOne() {
            const bounded = createTemporaryObject(flow, root, { width: 100 })
            waitForRendering(bounded)
            const items = bounded.children
            // 40 + 8 + 40 = 88 fits in 100; the third starts a second row below the taller item.
            compare(items[1].x, 48)
            compare(items[1].y, 0)
            compare(items[2].x, 0)
            compare(items[2].y, 30 + 8)
            compare(bounded.implicitHeight, 30 + 8 + 10)

            const open = createTemporaryObject(flow, root)
            waitForRendering(open)
            compare(open.implicitWidth, 136)
            compare(open.children[2].y, 0)

            // An item wider than the row gets a row of its own and overflows it.
            const narrow = createTemporaryObject(flow, root, { width: 30 })
            waitForRendering(narrow)
            compare(narrow.children[0].x, 0)
            compare(narrow.children[1].y, 20 + 8)
        }

        function test_aSymbolIsDrawnFromTheThemeInOneColour() {
            const symbol = createTemporaryObject(symbolComponent, root, { symbol: "mic.fill", color: "#FF3B30", size: 32 })
            tryCompare(symbol, "status", Image.Ready)
            compare(symbol.width, 32)
            // Over the white window: every pixel keeps a full red channel (red or white, or between
            // them), and the microphone is there in red.
            const count = (color) => {
                const shot = grabImage(symbol)
                let matching = 0
                for (let x = 0; x < 32; ++x) {
                    for (let y = 0; y < 32; ++y) {
                        const pixel = shot.pixel(x, y)
                        if (color === "#FF3B30")
                            verify(pixel.r > 0.97, "pixel " + x + "," + y + ": " + pixel)
                        if (UiTest.colorNear(pixel, color, 3))
                            ++matching
                    }
                }
                return matching
            }
            verify(count("#FF3B30") > 30, "the microphone is drawn in red")
            symbol.color = "#0A84FF"
            tryVerify(() => count("#0A84FF") > 30, 2000, "recoloured")
        }

        function test_aSymbolShownBeforeComesBackWhenChosenAgain() {
            // The record button's change and change back: the microphone, the stop square, the
            // microphone again. Each is told by how much of the square it covers.
            const symbol = createTemporaryObject(symbolComponent, root, { symbol: "mic.fill", color: "#FF3B30", size: 32 })
            const red = () => {
                const shot = grabImage(symbol)
                let matching = 0
                for (let x = 0; x < 32; ++x) {
                    for (let y = 0; y < 32; ++y) {
                        if (UiTest.colorNear(shot.pixel(x, y), "#FF3B30", 3))
                            ++matching
                    }
                }
                return matching
            }
            tryCompare(symbol, "status", Image.Ready)
            tryVerify(() => red() > 30, 2000, "the microphone is drawn")
            const microphone = red()
            symbol.symbol = "stop.fill"
            tryVerify(() => red() > microphone + 100, 2000, "the stop square covers more than the microphone")
            symbol.symbol = "mic.fill"
            tryVerify(() => red() === microphone, 2000, "the microphone is back, not the stop square")
            compare(symbol.status, Image.Ready)
        }

        function test_anUnknownSymbolDrawsNothing() {
            const symbol = createTemporaryObject(symbolComponent, root, { symbol: "no.such.symbol" })
            tryVerify(() => symbol.status === Image.Error || symbol.status === Image.Null, 2000)
        }

        function test_theFloatingPanelsCardIsBlackWithAFaintBorder() {
            const made = createTemporaryObject(card, root, { x: 10, y: 10 })
            waitForRendering(made)
            const shot = grabImage(made)
            verify(UiTest.colorNear(shot.pixel(made.width / 2, 6), "black", 2), "fill " + shot.pixel(made.width / 2, 6))
            // The border: white at 12 % over black.
            verify(UiTest.colorNear(shot.pixel(made.width / 2, 0), Qt.rgba(31 / 255, 31 / 255, 31 / 255, 1), 4),
                   "border " + shot.pixel(made.width / 2, 0))
            compare(made.background.radius, 20)
            UiTest.shoot(made, "FloatingPanelBackground", "card")
        }

        // The fill a control draws beside its text.
        function fillOf(control) {
            return UiTest.colorAt(control, 4, control.height / 2)
        }

        // Buttons and tabs take the scheme's colours: the basic style's highlighted button and its
        // tabs not chosen were near-black on the light page. A highlighted button and the chosen
        // tab in the accent with white text, the others on the scheme's button fill with its text.
        function test_buttonsAndTabsFollowTheScheme() {
            const made = createTemporaryObject(controls, root)
            made.bar.currentIndex = 1
            for (const dark of [false, true, false]) {
                UiTest.setDark(dark)
                tryVerify(() => Style.dark === dark)
                waitForRendering(made)
                const scheme = dark ? "dark: " : "light: "
                const highlighted = findChild(made, "default")
                let fill = fillOf(highlighted)
                verify(UiTest.colorNear(fill, Style.accentFill, 3), scheme + "the default button's fill " + fill)
                verify(UiTest.contrast(highlighted.contentItem.color, fill) >= 4.5, scheme + "its text "
                       + highlighted.contentItem.color + " on " + fill)
                const plain = findChild(made, "plain")
                fill = fillOf(plain)
                verify(UiTest.colorNear(fill, Style.buttonFill, 3), scheme + "the plain button's fill " + fill)
                verify(UiTest.contrast(plain.contentItem.color, fill) >= 4.5, scheme + "its text "
                       + plain.contentItem.color + " on " + fill)
                // A disabled one fades, its text still on its own fill.
                const unavailable = findChild(made, "unavailable")
                fill = fillOf(unavailable)
                verify(!UiTest.colorNear(fill, Style.accent, 20), scheme + "the disabled fill fades " + fill)
                verify(UiTest.contrast(unavailable.contentItem.color, fill) >= 1.5, scheme + "its text "
                       + unavailable.contentItem.color + " on " + fill)
                for (let i = 0; i < made.bar.count; ++i) {
                    const tab = made.bar.itemAt(i)
                    fill = fillOf(tab)
                    verify(UiTest.colorNear(fill, tab.checked ? Style.accentFill : Style.buttonFill, 3),
                           scheme + tab.text + "'s fill " + fill)
                    verify(UiTest.contrast(tab.contentItem.color, fill) >= 4.5,
                           scheme + tab.text + "'s text " + tab.contentItem.color + " on " + fill)
                }
            }
            UiTest.shoot(made, "StylePieces", "buttons-and-tabs")
        }

        // The colour a slider draws at this share of its groove, on the groove's centre line.
        function grooveAt(slider, share) {
            return UiTest.colorAt(slider, slider.leftPadding + share * slider.availableWidth, slider.height / 2)
        }

        // A slider's fill is the accent in either scheme, clearly seen on the card, and the groove
        // past the handle stands off both the card and the fill: the basic style's fill took the
        // palette's dark colour, near-black on the light page. Disabled, the fill fades.
        function test_sliderFillsFollowTheScheme() {
            const made = createTemporaryObject(sliders, root)
            const slider = findChild(made, "available")
            const unavailable = findChild(made, "unavailable")
            // Half way to the value, left of the handle; and past the handle's far edge.
            const fillShare = slider.position / 2
            const grooveShare = (slider.position + 1) / 2 + 28 / slider.availableWidth
            for (const dark of [false, true, false]) {
                UiTest.setDark(dark)
                tryVerify(() => Style.dark === dark)
                waitForRendering(made)
                const scheme = dark ? "dark: " : "light: "
                const fill = grooveAt(slider, fillShare)
                verify(UiTest.colorNear(fill, Style.accent, 3), scheme + "the fill " + fill)
                verify(UiTest.contrast(fill, made.color) >= 3, scheme + "the fill " + fill + " on " + made.color)
                const groove = grooveAt(slider, grooveShare)
                verify(UiTest.contrast(groove, made.color) >= 1.4, scheme + "the groove " + groove + " on "
                       + made.color)
                verify(UiTest.contrast(fill, groove) >= 1.4, scheme + "the fill " + fill + " beside the groove "
                       + groove)
                const handle = UiTest.colorAt(slider, slider.handle.x + slider.handle.width / 2, slider.height / 2)
                verify(handle.hslLightness > 0.8, scheme + "the handle is light: " + handle)
                const faded = grooveAt(unavailable, fillShare)
                verify(!UiTest.colorNear(faded, Style.accent, 20), scheme + "the disabled fill fades " + faded)
            }
            UiTest.shoot(made, "StylePieces", "sliders")
        }

        // The model is what a switch shows: a change it accepts shows, one it refuses springs back
        // (it used to stay drawn as asked), and after any number of clicks or keys a change made
        // elsewhere still shows.
        function test_aSwitchShowsItsModelAfterEveryToggle_data() {
            return [
                { tag: "click, accepted", key: false, accepts: true },
                { tag: "click, refused", key: false, accepts: false },
                { tag: "Space, accepted", key: true, accepts: true },
                { tag: "Space, refused", key: true, accepts: false },
            ]
        }
        function test_aSwitchShowsItsModelAfterEveryToggle(data) {
            const holder = createTemporaryObject(modelSwitch, root, { accepts: data.accepts })
            const control = holder.control
            control.forceActiveFocus(Qt.TabFocusReason)
            for (const round of [1, 2]) {
                const before = holder.value
                if (data.key)
                    keyClick(Qt.Key_Space)
                else
                    mouseClick(control)
                compare(holder.value, data.accepts ? !before : before, "round " + round)
                tryCompare(control, "checked", holder.value, 5000, "round " + round + ": the switch shows the model")
                // The events the toggle caused, as before a person's next action.
                wait(0)
            }
            for (const later of [true, false, true]) {
                holder.value = later
                compare(control.checked, later, "a change made elsewhere shows")
            }
        }
    }
}
