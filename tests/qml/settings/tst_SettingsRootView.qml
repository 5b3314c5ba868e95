// shares: gemini-key
// The main window's content over its real root model and the real engine in a home of its own:
// the recorder column 214 wide, the sidebar 170 at first and held between 150 and 210 when its
// edge is dragged, the page column at least 640 with the sidebar; the groups Core, Workspace and
// App with their pages in order; the row of the page shown highlighted (none without a selection),
// a click on a row shows its page; the AI, Calendar and Tray pages are their own, the others a
// placeholder; the Recaps page fills the column without scrolling; the sidebar is one Tab stop whose
// arrows, Home and End select the pages, after a click too, and a screen reader's Press selects a
// row. Light and dark backgrounds of the window and the sidebar, and screenshots of both.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: top
    width: 940
    height: 620

    ViewTestCase {
        id: testCase
        name: "SettingsRootView"
        when: windowShown

        property var model: null

        Component {
            id: viewComponent
            SettingsRootView {
                width: 940
                height: 620
                root: testCase.model
            }
        }

        function initTestCase() {
            model = UiTest.create("SettingsRootModel")
            verify(model)
        }

        function cleanup() {
            UiTest.restoreScheme()
        }

        function made() {
            model.selectedTab = "aiModel"
            const view = createTemporaryObject(viewComponent, top)
            verify(view)
            waitForRendering(view)
            return view
        }

        function child(item, name) {
            const found = findChild(item, name)
            verify(found, "no " + name)
            return found
        }

        // The texts shown anywhere under the item, depth first.
        function texts(item, into) {
            if (item.text !== undefined && item.visible && typeof item.text === "string" && item.text.length > 0)
                into.push(item.text)
            for (let i = 0; i < item.children.length; ++i)
                texts(item.children[i], into)
            return into
        }

        function settled(item) {
            tryVerify(() => !loading(item), 5000)
            waitForRendering(item)
        }

        function loading(item) {
            if (item.status !== undefined && item.symbol !== undefined && item.status === Image.Loading)
                return true
            for (let i = 0; i < item.children.length; ++i)
                if (loading(item.children[i]))
                    return true
            return false
        }

        function test_columnsAndWidths() {
            const view = made()
            compare(child(view, "recorderColumn").width, 214)
            const sidebar = child(view, "sidebar")
            compare(sidebar.width, 170)
            const frame = child(view, "pageFrame")
            const frameX = frame.mapToItem(view, 0, 0).x
            verify(frameX >= 214 + 170, frameX)
            compare(Math.round(frameX + frame.width), 940)

            // The sidebar's edge, dragged far either way, stops at 210 and at 150.
            const split = child(view, "split")
            mouseDrag(split, sidebar.width + 2, split.height / 2, 200, 0)
            waitForRendering(view)
            compare(sidebar.width, 210)
            mouseDrag(split, sidebar.width + 2, split.height / 2, -200, 0)
            waitForRendering(view)
            compare(sidebar.width, 150)

            // At the window's smallest the page keeps 640 with the sidebar.
            view.width = 860
            view.height = 520
            waitForRendering(view)
            verify(sidebar.width + frame.width >= 640 - 5, sidebar.width + frame.width)
        }

        function test_sidebarOrderSectionsAndSelection() {
            const view = made()
            const list = child(view, "pages")
            // Every row is there, top to bottom in that order.
            const order = ["aiModel", "recording", "dictation", "recaps", "storage", "calendar", "cloudSync",
                           "automations", "menuBar", "setup", "permissions", "advanced"]
            const titles = ["AI", "Recording", "Dictation", "Recaps", "Storage", "Calendar", "Cloud Sync",
                            "Automations", "Tray", "Setup", "Permissions", "Advanced"]
            const y = item => item.mapToItem(list.contentItem, 0, 0).y
            let last = -1
            for (let i = 0; i < order.length; ++i) {
                const row = child(list, "row-" + order[i])
                verify(y(row) > last, order[i])
                compare(row.text, titles[i])
                last = y(row)
            }
            const headingY = name => {
                const heading = findChild(list, "heading-" + name)
                return heading && heading.visible ? y(heading) : -1
            }
            verify(headingY("Core") >= 0 && headingY("Core") < y(child(list, "row-aiModel")))
            verify(headingY("Workspace") > y(child(list, "row-recaps")))
            verify(headingY("Workspace") < y(child(list, "row-storage")))
            verify(headingY("App") > y(child(list, "row-automations")))
            verify(headingY("App") < y(child(list, "row-menuBar")))
            // One heading per group: the rows after a group's first show none.
            let shownHeadings = 0
            for (let i = 0; i < list.contentItem.children.length; ++i) {
                const entry = list.contentItem.children[i]
                if (entry.startsSection)
                    ++shownHeadings
            }
            compare(shownHeadings, 3)

            verify(child(list, "row-aiModel").selected)
            mouseClick(child(list, "row-calendar"))
            compare(model.selectedTab, "calendar")
            verify(child(list, "row-calendar").selected)
            verify(!child(list, "row-aiModel").selected)
            settled(view)
            verify(texts(child(view, "pageFrame"), []).indexOf("Calendar") >= 0)
            verify(!findChild(view, "placeholder"), "the Calendar page is its own")

            // A request from elsewhere moves the highlight; no selection highlights nothing and
            // shows the AI page.
            model.openTab("storage")
            verify(child(list, "row-storage").selected)
            model.selectedTab = ""
            for (const tab of order)
                verify(!child(list, "row-" + tab).selected, tab)
            waitForRendering(view)
            verify(findChild(view, "providerCard"), "the AI page")
        }

        function test_theSidebarIsOneTabStopMovedWithTheArrows() {
            const view = made()
            // Tab from the recorder column's last control reaches the shown page's row.
            child(view, "openDataFolderButton").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            verify(child(view, "row-aiModel").activeFocus, "Tab reached " + top.Window.activeFocusItem)
            const list = child(view, "pages")
            const row = tab => child(list, "row-" + tab)
            const ring = tab => child(row(tab), "focusRing")
            // A click gives the row the focus without the ring; the arrows then move the selection,
            // the focus and the ring with it.
            mouseClick(row("recaps"))
            compare(model.selectedTab, "recaps")
            verify(row("recaps").activeFocus)
            verify(!ring("recaps").visible, "no ring after a click")
            keyClick(Qt.Key_Down)
            compare(model.selectedTab, "storage", "into the next group")
            verify(row("storage").activeFocus)
            verify(ring("storage").visible, "the ring once the keys move")
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Up)
            compare(model.selectedTab, "dictation")
            keyClick(Qt.Key_End)
            compare(model.selectedTab, "advanced")
            keyClick(Qt.Key_Down)
            compare(model.selectedTab, "advanced", "held at the last row")
            keyClick(Qt.Key_Home)
            compare(model.selectedTab, "aiModel")
            verify(row("aiModel").activeFocus)

            // Tab leaves the list for the page; Shift+Tab comes back to the shown page's row, the
            // only row in the Tab chain.
            keyClick(Qt.Key_Tab)
            let inPage = false
            for (let item = top.Window.activeFocusItem; item; item = item.parent)
                inPage = inPage || item === child(view, "pageFrame")
            verify(inPage, "Tab goes on into the page: " + top.Window.activeFocusItem)
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            verify(row("aiModel").activeFocus, "Shift+Tab: " + top.Window.activeFocusItem)
            verify(ring("aiModel").visible)
            for (const tab of ["recording", "setup", "advanced"])
                verify(!row(tab).activeFocusOnTab, tab + " is no Tab stop")

            // A screen reader's Press selects a row.
            verify(UiTest.doAccessibleAction(row("calendar"), "Press"), UiTest.accessibleActions(row("calendar")))
            compare(model.selectedTab, "calendar")
            UiTest.shoot(view, "SettingsRootView", "sidebar focused")
        }

        function test_pages() {
            const view = made()
            settled(view)
            verify(child(view, "scrolledPage").visible)
            verify(findChild(view, "providerCard"), "the AI page's own view")
            verify(texts(child(view, "pageFrame"), []).indexOf("Provider, model and recap template") >= 0)
            UiTest.shoot(view, "SettingsRootView", "ai")

            model.selectedTab = "menuBar"
            settled(view)
            verify(texts(child(view, "pageFrame"), []).indexOf("Tray") >= 0)
            verify(!findChild(view, "placeholder"), "the Tray page is its own")
            UiTest.shoot(view, "SettingsRootView", "tray")

            model.selectedTab = "recaps"
            settled(view)
            verify(!child(view, "pageScroll").visible, "the Recaps page does not scroll")
            verify(child(view, "filledPage").visible)
            verify(!findChild(view, "placeholder"), "the Recaps page is its own")
            // The page keeps the column's margins (28 either side, 24 at the top) and its content
            // starts at the top, not spread down the column.
            const frame = child(view, "pageFrame"), page = child(view, "filledPage").item
            for (const name of ["toolbar", "emptyCard"]) {
                const item = child(page, name)
                const area = item.mapToItem(frame, 0, 0, item.width, item.height)
                verify(area.x >= 28 - 0.5 && area.x + area.width <= frame.width - 28 + 0.5,
                       name + " keeps the margins: " + area.x + " to " + (area.x + area.width) + " of " + frame.width)
            }
            verify(child(page, "toolbar").mapToItem(frame, 0, 0).y < 100, "the toolbar sits under the header")
            UiTest.shoot(view, "SettingsRootView", "recaps")
        }

        function test_schemes() {
            const view = made()
            const sidebar = child(view, "sidebar")
            // The scheme the session started in, then the other one.
            const started = UiTest.startedDark()
            for (const dark of [started, !started]) {
                UiTest.setDark(dark)
                waitForRendering(view)
                verify(UiTest.colorNear(view.color, dark ? "#08080A" : "#F2F2F4"), "page " + view.color)
                verify(UiTest.colorNear(sidebar.color, dark ? "#0E0E12" : "#EAEAEE"), "sidebar " + sidebar.color)
            }
            compare(model.selectedTab, "aiModel", "the scheme leaves the selection alone")
        }
    }
}
