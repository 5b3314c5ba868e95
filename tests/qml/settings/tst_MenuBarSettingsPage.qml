// The Tray page over its real model: every line speaks of the tray, never of a menu bar; the toggles show the stored values and store each change,
// the dependent controls are disabled (keeping their values) while their switch is off, and the
// two preview lines follow every change.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 640
    height: 900

    ViewTestCase {
        id: testCase
        name: "MenuBarSettingsPage"
        when: windowShown

        Component {
            id: pageComponent
            Rectangle {
                id: background
                required property MenuBarSettingsModel model
                width: 600
                height: page.implicitHeight + 40
                color: Style.windowFill
                property alias page: page
                MenuBarSettingsPage {
                    id: page
                    x: 20
                    y: 20
                    width: 560
                    model: background.model
                }
            }
        }

        function makePage() {
            const model = UiTest.create("MenuBarSettingsModel")
            verify(model, "the model is made")
            const view = createTemporaryObject(pageComponent, root, { model: model })
            verify(view, "the page is made")
            waitForRendering(view)
            return view
        }

        function test_defaultsAndPreview() {
            const view = makePage()
            verify(findChild(view, "showNextMeetingInTitle").checked)
            verify(findChild(view, "showMeetingTitleInTitle").checked)
            verify(findChild(view, "showCalendarSection").checked)
            verify(!findChild(view, "compactCalendarSection").checked)
            verify(!findChild(view, "showMeetingDurationInMenu").checked)
            compare(findChild(view, "maxMeetingsInMenu").displayText, "10")
            compare(findChild(view, "statusItemExample").text, "in 12m · Weekly sync")
            compare(findChild(view, "menuItemExample").text, "2:30 PM · Weekly sync")
            UiTest.shoot(view, "MenuBarSettingsPage", "defaults")
        }

        // Every text and spoken name the page shows, depth first.
        function words(item, into) {
            for (const value of [item.text, item.title, item.subtitle, item.label, item.Accessible ? item.Accessible.name : ""]) {
                if (typeof value === "string" && value.length > 0)
                    into.push(value)
            }
            for (let i = 0; i < item.children.length; ++i)
                words(item.children[i], into)
            return into
        }

        function test_everyLineSpeaksOfTheTray() {
            const view = makePage()
            const all = words(view.page, [])
            verify(all.indexOf("Tray") >= 0, "the header and the preview row are titled Tray")
            verify(all.indexOf("Show next meeting in the tray") >= 0)
            verify(all.indexOf("Example of the current tray wording") >= 0)
            for (const line of all)
                verify(!/menu ?bar/i.test(line), "\"" + line + "\" speaks of a menu bar")
        }

        function test_switchesDisableTheirDependentsAndThePreviewFollows() {
            const view = makePage()
            const next = findChild(view, "showNextMeetingInTitle")
            mouseClick(next)
            verify(!view.model.showNextMeetingInTitle)
            const title = findChild(view, "showMeetingTitleInTitle")
            verify(!title.enabled)
            verify(title.checked, "a disabled control keeps its value")
            compare(findChild(view, "statusItemExample").text, "Murmelvane icon only")

            mouseClick(findChild(view, "showCalendarSection"))
            verify(!findChild(view, "compactCalendarSection").enabled)
            verify(!findChild(view, "details").enabled)
            verify(!findChild(view, "maxMeetingsInMenu").enabled)
            compare(findChild(view, "menuItemExample").text, "Calendar section hidden")
            UiTest.shoot(view, "MenuBarSettingsPage", "off")

            mouseClick(findChild(view, "showCalendarSection"))
            mouseClick(findChild(view, "compactCalendarSection"))
            mouseClick(findChild(view, "showMeetingDurationInMenu"))
            compare(findChild(view, "menuItemExample").text, "12m Weekly sync 30m")
            compare(view.model.compactCalendarSection, true, "stored at once")

            // The preferences outlive this page: back to the defaults for the next test.
            view.model.showNextMeetingInTitle = true
            view.model.compactCalendarSection = false
            view.model.showMeetingDurationInMenu = false
        }
    }
}
