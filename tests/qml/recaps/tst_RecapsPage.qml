// The Recaps page over its real model and the test engine: the list and the detail of a session
// read from the data directory, the recap preview whose Markdown loads nothing, the search's
// no-match state, the rename sheet and the people editor sheet.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneUiTest

Item {
    id: root
    width: 980
    height: 820

    TestCase {
        id: testCase
        name: "RecapsPage"
        when: windowShown

        Component {
            id: pageComponent
            Rectangle {
                id: background
                required property RecapsPageModel model
                width: 960
                height: 800
                color: Style.windowFill
                property alias page: page
                RecapsPage {
                    id: page
                    anchors.fill: parent
                    anchors.margins: 20
                    model: background.model
                }
            }
        }

        function initTestCase() {
            const data = "Documents/Murmelvane-App/"
            UiTest.writeHomeFile(data + "2025/03/04/14-05 - Weekly sync/2025-03-04_14-05_weekly-sync.recap.md",
                                 "# Weekly sync\n## Decisions\n- Ship **v2** on Friday\n  - Tell <b>sales</b>\n"
                                 + "12. Budget approved\n---\nSee ![chart](https://example.com/c.png) and [notes](https://example.com/n)\n")
            UiTest.writeHomeFile(data + "2025/03/04/14-05 - Weekly sync/transcript.md", "Transcript")
            UiTest.writeHomeFile(data + "2025/03/04/14-05 - Weekly sync/metadata.json",
                                 JSON.stringify({ recordedAt: "2025-03-04T14:05:00Z", durationSeconds: 1810,
                                                  ai: { provider: "claude", model: "sonnet" },
                                                  calendarEvent: { title: "Planning" } }))
            UiTest.writeHomeFile(data + "team-x/2025/03/03/09-00 - Kickoff/transcript.md", "Only a transcript")
        }

        function makePage() {
            const model = UiTest.create("RecapsPageModel")
            verify(model, "the model is made")
            const view = createTemporaryObject(pageComponent, root, { model: model })
            verify(view, "the page is made")
            tryCompare(model, "bodyState", "browser", 10000)
            tryCompare(model, "detailBody", "preview", 10000)
            waitForRendering(view)
            return view
        }

        function test_listAndDetail() {
            const view = makePage()
            const list = findChild(view, "sessionList")
            compare(list.count, 2)
            compare(findChild(view, "detailTitle").text, "Weekly sync")
            verify(findChild(view, "folderMenuButton").visible, "two folders")
            const chips = findChild(view, "chips")
            verify(chips.children.length >= 4, "date, duration, provider, folder")
            compare(view.model.copyTitle, "Copy recap")
            UiTest.shoot(view, "RecapsPage", "recap")

            // The preview: headings and items, with raw HTML and the image shown as written.
            const preview = findChild(view, "preview")
            verify(preview)
            const heading = findChild(preview, "heading1")
            compare(heading.getText(0, heading.length), "Weekly sync")
            let texts = []
            function collect(item) {
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i]
                    if (child instanceof TextEdit)
                        texts.push(child.getText(0, child.length))
                    collect(child)
                }
            }
            collect(preview)
            verify(texts.indexOf("Tell <b>sales</b>") >= 0, texts.join(" | "))
            verify(texts.some(t => t.indexOf("![chart](https://example.com/c.png)") >= 0), texts.join(" | "))
            verify(texts.indexOf("Ship v2 on Friday") >= 0, "inline Markdown applied: " + texts.join(" | "))

            // Down selects the transcript-only session: its no-recap card and "Copy transcript".
            findChild(view, "browser").forceActiveFocus()
            keyClick(Qt.Key_Down)
            tryCompare(view.model, "detailBody", "missing")
            compare(findChild(view, "detailTitle").text, "Kickoff")
            compare(view.model.copyTitle, "Copy transcript")
            verify(findChild(view, "generateRecap").visible)
            UiTest.shoot(view, "RecapsPage", "transcript-only")
            keyClick(Qt.Key_Up)
            tryCompare(view.model, "selectedTitle", "Weekly sync")
        }

        // The preview's link line, and the span of its link text.
        function linkText(view) {
            let found = null
            function search(item) {
                for (let i = 0; i < item.children.length && !found; ++i) {
                    const child = item.children[i]
                    if (child instanceof TextEdit && child.getText(0, child.length).indexOf(" and notes") >= 0)
                        found = child
                    search(child)
                }
            }
            search(findChild(view, "preview"))
            return found
        }
        // Whether a pixel of the link's text (its underline, drawn solid) has the colour. The whole
        // window is grabbed: grabImage cuts an item at its position in its parent, not in the window.
        function linkDrawnIn(text, color) {
            const start = text.getText(0, text.length).indexOf("notes")
            const from = text.mapToItem(root, text.positionToRectangle(start))
            const to = text.mapToItem(root, text.positionToRectangle(start + 5))
            const image = grabImage(root)
            for (let y = Math.floor(from.y); y < Math.ceil(from.y + from.height); ++y) {
                for (let x = Math.ceil(from.x); x < Math.floor(to.x); ++x) {
                    if (UiTest.colorNear(image.pixel(x, y), color, 3))
                        return true
                }
            }
            return false
        }

        // Links take the scheme's link colour, also when the scheme changes after the recap was read
        // (the Markdown reader would keep the colour of that moment: dark blue on the dark card).
        function test_linksFollowTheScheme() {
            const view = makePage()
            const text = linkText(view)
            verify(text, "the preview shows the link line")
            verify(linkDrawnIn(text, Style.link), "light: the link in " + Style.link)
            UiTest.setDark(true)
            tryVerify(() => Style.dark)
            waitForRendering(view)
            tryVerify(() => linkDrawnIn(text, Style.link), 5000, "dark: the link in " + Style.link)
            UiTest.setDark(false)
            tryVerify(() => !Style.dark)
            waitForRendering(view)
            tryVerify(() => linkDrawnIn(text, Style.link), 5000, "light again: the link in " + Style.link)
        }

        function test_searchWithoutMatches() {
            const view = makePage()
            const field = findChild(view, "searchField")
            field.forceActiveFocus()
            keyClick(Qt.Key_Z)
            keyClick(Qt.Key_Q)
            tryCompare(view.model, "hasSelection", false)
            verify(findChild(view, "noMatches").visible)
            UiTest.shoot(view, "RecapsPage", "no-match")
            keyClick(Qt.Key_Escape)
            compare(view.model.searchText, "")
            verify(view.model.hasSelection)
        }

        function test_renameSheet() {
            const view = makePage()
            view.model.beginRename()
            const field = findChild(view.page, "renameField")
            tryVerify(() => field && field.visible)
            compare(field.text, "Weekly sync")
            const button = findChild(view.page, "renameButton")
            verify(!button.enabled, "unchanged title")
            verify(findChild(view.page, "calendarNotice").visible, "the event says Planning")
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_P)
            view.model.renameTitleText = "Planning"
            verify(button.enabled)
            verify(!findChild(view.page, "calendarNotice").visible, "the typed title equals the event's")
            UiTest.shoot(field.parent.parent, "RenameSessionSheet", "typed")
            mouseClick(findChild(view.page, "renameCancel"))
            tryCompare(view.model, "isRenameSheetOpen", false)
        }

        function test_peopleSheet() {
            const view = makePage()
            view.model.openPeopleEditor()
            tryVerify(() => view.model.peopleEditor !== null)
            const editor = view.model.peopleEditor
            tryVerify(() => findChild(view.page, "personField") !== null)
            verify(findChild(view.page, "nobody").visible, "nobody attached yet")
            verify(!findChild(view.page, "regenerate").enabled)
            editor.newPerson = "Ana <ana@example.com>"
            mouseClick(findChild(view.page, "addPerson"))
            tryCompare(editor.people, "count", 1, 10000)
            const field = findChild(view.page, "personField")
            field.forceActiveFocus()
            editor.newPerson = "Bo"
            keyClick(Qt.Key_Return)
            tryCompare(editor.people, "count", 2, 10000)
            compare(editor.newPerson, "", "the field empties after an add")
            tryVerify(() => editor.isStale, 10000)
            verify(findChild(view.page, "regenerate").enabled)
            UiTest.shoot(findChild(view.page, "personField").parent.parent, "SessionPeopleEditorSheet", "one-person")
            mouseClick(findChild(view.page, "done"))
            tryVerify(() => view.model.peopleEditor === null)
        }
    }
}
