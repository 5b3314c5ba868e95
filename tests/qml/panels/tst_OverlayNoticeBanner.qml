// The floating panels' notice banner: the style's symbol or the notice's own, the message cut on
// one line while the buttons keep their 20 pixels, the action button in the style's colour, and
// no buttons at all without an action or a dismissal; clicks reach the owner once.
import QtQuick
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 420
    height: 200

    ViewTestCase {
        id: testCase
        name: "OverlayNoticeBanner"
        when: windowShown

        Component {
            id: card
            FloatingPanelBackground {
                width: 400
                property alias banner: banner
                OverlayNoticeBanner {
                    id: banner
                    width: 400
                }
            }
        }
        Component {
            id: signalSpy
            SignalSpy {}
        }

        function makeBanner(properties) {
            const panel = createTemporaryObject(card, root)
            verify(panel)
            for (const key in properties)
                panel.banner[key] = properties[key]
            waitForRendering(panel)
            return panel
        }

        function test_withoutActionOrDismissTheRowHoldsTheSymbolAndTheMessage() {
            const panel = makeBanner({ message: "Live transcript is off", noticeStyle: "info" })
            const banner = panel.banner
            verify(!findChild(banner, "action").visible)
            verify(!findChild(banner, "dismiss").visible)
            verify(!findChild(banner, "divider").visible)
            const symbol = findChild(banner, "symbol")
            compare(symbol.symbol, "info.circle.fill")
            verify(UiTest.colorNear(symbol.color, Style.blue))
            tryCompare(symbol, "status", Image.Ready)
            compare(findChild(banner, "message").text, "Live transcript is off")
            UiTest.shoot(panel, "OverlayNoticeBanner", "info")
        }

        function test_eachStyleHasItsSymbolAndColourAndTheIconNameWins() {
            const rows = [
                { style: "warning", symbol: "exclamationmark.triangle.fill", color: Style.yellow },
                { style: "info", symbol: "info.circle.fill", color: Style.blue },
                { style: "error", symbol: "xmark.octagon.fill", color: Style.red },
                { style: "success", symbol: "checkmark.circle.fill", color: Style.green },
            ]
            for (const row of rows) {
                const panel = makeBanner({ message: row.style, noticeStyle: row.style })
                compare(findChild(panel.banner, "symbol").symbol, row.symbol)
                verify(UiTest.colorNear(findChild(panel.banner, "symbol").color, row.color), row.style)
                panel.banner.iconName = "calendar.badge.exclamationmark"
                compare(findChild(panel.banner, "symbol").symbol, "calendar.badge.exclamationmark")
                verify(UiTest.colorNear(findChild(panel.banner, "symbol").color, row.color), "in the style's colour")
                panel.destroy()
            }
        }

        function test_aLongMessageIsCutAndTheButtonsKeepTheirSize() {
            const panel = makeBanner({
                message: "The microphone stopped sending sound, so Murmelvane switched to the built-in microphone and kept recording",
                noticeStyle: "warning", actionSymbol: "arrow.clockwise", actionHelp: "Try again",
                dismissible: true, showsDivider: true })
            const banner = panel.banner
            const message = findChild(banner, "message")
            verify(message.truncated, "the message ends in an ellipsis")
            compare(message.lineCount, 1)
            const action = findChild(banner, "action"), dismiss = findChild(banner, "dismiss")
            compare(action.width, 20)
            compare(action.height, 20)
            compare(dismiss.width, 20)
            verify(findChild(banner, "divider").visible)
            compare(findChild(banner, "divider").height, 1)
            // The action button is filled with the style's colour.
            verify(UiTest.colorNear(action.background.color, Qt.rgba(Style.yellow.r, Style.yellow.g, Style.yellow.b, 0.95), 3),
                   "a yellow button: " + action.background.color)
            compare(dismiss.Accessible.name, "Dismiss")
            UiTest.shoot(panel, "OverlayNoticeBanner", "warning-with-buttons")

            const actions = createTemporaryObject(signalSpy, root, { target: banner, signalName: "actionTriggered" })
            const dismissals = createTemporaryObject(signalSpy, root, { target: banner, signalName: "dismissed" })
            mouseClick(action)
            mouseClick(dismiss)
            compare(actions.count, 1)
            compare(dismissals.count, 1)
        }

        function test_aSuccessActionIsGreen() {
            const panel = makeBanner({ message: "Uploaded", noticeStyle: "success", actionSymbol: "arrow.up.right",
                                       actionHelp: "Open" })
            const action = findChild(panel.banner, "action")
            verify(UiTest.colorNear(action.background.color, Qt.rgba(Style.green.r, Style.green.g, Style.green.b, 0.95), 3),
                   "" + action.background.color)
            UiTest.shoot(panel, "OverlayNoticeBanner", "success-with-action")
        }
    }
}
