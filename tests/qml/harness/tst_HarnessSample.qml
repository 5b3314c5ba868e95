// The harness's sample view, as every view test goes: the real model made by UiTest, the view made
// with it, items found by objectName; texts, states, sizes and colours asserted; clicks checked
// where they land (the model); screenshots of each state, light and dark.
// A new view test starts as a copy of this file.
import QtQuick
import QtTest
import MurmelvaneTestViews
import MurmelvaneUiTest

// The test's window: views made by a test are its children (a TestCase itself is not shown).
Item {
    id: root
    width: 400
    height: 200

    ViewTestCase {
        id: testCase
        name: "HarnessSample"
        when: windowShown

        Component {
            id: viewComponent
            HarnessSample {}
        }

        // A fresh model and view for each test function.
        function makeView() {
            const model = UiTest.create("HarnessSampleModel")
            verify(model, "the model is made")
            const view = createTemporaryObject(viewComponent, root, { model: model })
            verify(view, "the view is made")
            waitForRendering(view)
            return view
        }

        function test_showsTheModelsTitleAndForwardsPresses() {
            const view = makeView()
            const title = findChild(view, "title")
            const press = findChild(view, "press")
            compare(title.text, "Not pressed yet")
            verify(press.visible)
            verify(press.enabled)
            compare(view.width, 320)
            compare(view.height, 120)
            UiTest.shoot(view, "HarnessSample", "new")

            mouseClick(press)
            compare(view.model.count, 1)
            compare(title.text, "Pressed once")
        }

        function test_theLimitDisablesTheButton() {
            const view = makeView()
            const press = findChild(view, "press")
            for (let i = 0; i < 3; ++i)
                mouseClick(press)
            compare(view.model.count, 3)
            compare(findChild(view, "title").text, "Pressed 3 times, that is enough")
            verify(!press.enabled)
            mouseClick(press)
            compare(view.model.count, 3, "a disabled button sends nothing")
            UiTest.shoot(view, "HarnessSample", "limit")
        }

        function test_keysPressTheFocusedButton() {
            const view = makeView()
            const press = findChild(view, "press")
            press.forceActiveFocus()
            keyClick(Qt.Key_Space)
            compare(view.model.count, 1)
        }

        // From the first frame in the scheme the session started in, then through a change to
        // the other one and back.
        function test_followsTheDesktopsScheme() {
            const view = makeView()
            const started = UiTest.startedDark()
            for (const dark of [started, !started, started]) {
                UiTest.setDark(dark)
                waitForRendering(view)
                const seen = UiTest.centreColor(view)
                if (dark)
                    verify(UiTest.colorNear(seen, "#242426"), "dark: " + seen)
                else
                    verify(UiTest.colorNear(seen, view.palette.window) && seen.hslLightness > 0.5,
                           "light: " + seen + " is the window colour")
            }
        }
    }
}
