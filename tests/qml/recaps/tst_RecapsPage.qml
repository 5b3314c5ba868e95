// The Recaps page over its real model and the test engine: the list and the detail of a session
// read from the data directory, the recap preview whose Markdown loads nothing, the search's
// no-match state, the rename sheet and the people editor sheet.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 980
    height: 820

    ViewTestCase {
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
                                                  calendarEvent: { title: "Planning" },
                                                  cloudSync: { status: "failed", error: "The upload was interrupted." } }))
            UiTest.writeHomeFile(data + "team-x/2025/03/03/09-00 - Kickoff/transcript.md", "Only a transcript")
        }

        // The page inside 20 points of margin; the default size is a wide window's.
        function makePage(width, height) {
            const model = UiTest.create("RecapsPageModel")
            verify(model, "the model is made")
            const view = createTemporaryObject(pageComponent, root, { model: model, width: width || 960,
                                                                     height: height || 800 })
            verify(view, "the page is made")
            tryCompare(model.detail, "bodyState", "browser", 10000)
            tryCompare(model.detail, "detailBody", "preview", 10000)
            waitForRendering(view)
            return view
        }

        function test_listAndDetail() {
            const view = makePage()
            const list = findChild(view, "sessionList")
            compare(list.count, 2)
            compare(findChild(view, "detailTitle").text, "Weekly sync")
            compare(UiTest.accessibleRole(findChild(view, "detailTitle")), Accessible.Heading,
                    "a screen reader hears the title as a heading")
            verify(findChild(view, "folderMenuButton").visible, "two folders")
            const chips = findChild(view, "chips")
            verify(chips.children.length >= 4, "date, duration, provider, folder")
            compare(view.model.actions.copyTitle, "Copy recap")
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
            findChild(view, "sessionList").forceActiveFocus()
            keyClick(Qt.Key_Down)
            tryCompare(view.model.detail, "detailBody", "missing")
            compare(findChild(view, "detailTitle").text, "Kickoff")
            compare(view.model.actions.copyTitle, "Copy transcript")
            verify(findChild(view, "generateRecap").visible)
            UiTest.shoot(view, "RecapsPage", "transcript-only")
            keyClick(Qt.Key_Up)
            tryCompare(view.model.detail, "selectedTitle", "Weekly sync")
            // End and Home go to the last and the first meeting, as in a stock list.
            keyClick(Qt.Key_End)
            tryCompare(view.model.detail, "selectedTitle", "Kickoff")
            keyClick(Qt.Key_Home)
            tryCompare(view.model.detail, "selectedTitle", "Weekly sync")
            verify(list.activeFocus, "the list keeps the keys")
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
            // In the scheme the session started in, the other one, and back.
            const started = UiTest.startedDark()
            for (const dark of [started, !started, started]) {
                UiTest.setDark(dark)
                tryVerify(() => Style.dark === dark)
                waitForRendering(view)
                tryVerify(() => linkDrawnIn(text, Style.link), 5000, (dark ? "dark" : "light") + ": the link in " + Style.link)
            }
        }

        // Whether the item lies wholly inside the pane.
        function inside(item, pane) {
            const area = item.mapToItem(pane, 0, 0, item.width, item.height)
            return area.x >= 0 && area.y >= 0 && area.x + area.width <= pane.width + 0.5
                    && area.y + area.height <= pane.height + 0.5
        }

        // The settings window's default size leaves the detail pane about 240 points wide: the
        // header's actions and the Drive banner's buttons stay inside the pane (they were pushed
        // past its edge and cut off), also while the copy's announcement shows, and the title
        // keeps room to be read.
        function test_detailHeaderFitsThePane_data() {
            return [{ tag: "the window's default width", width: 536, height: 600 },
                    { tag: "a wide window", width: 960, height: 800 }]
        }
        function checkDetailHeader(pane, when) {
            const controls = ["peopleButton", "copyButton", "moreButton", "fixConnection", "retryUpload", "previewScroll"]
            for (const name of controls) {
                const item = findChild(pane, name)
                verify(item && item.visible, name + " shows")
                verify(inside(item, pane), when + ": " + name + " lies inside the pane")
            }
            verify(findChild(pane, "detailTitle").width >= 150, when + ": the title has room")
            const bar = findChild(pane, "actionBar")
            verify(bar.width <= bar.implicitWidth + 0.5, when + ": the action bar keeps its own width, "
                   + bar.width + " of " + bar.implicitWidth)
        }
        function test_detailHeaderFitsThePane(data) {
            const view = makePage(data.width, data.height)
            const pane = findChild(view, "detailPane")
            function check(when) {
                checkDetailHeader(pane, when)
            }
            verify(findChild(pane, "driveBanner").visible, "the failed upload's banner")
            check("at rest")
            view.model.actions.copyFromDetail()
            tryVerify(() => findChild(pane, "announcement").visible, 5000, "the copy is announced")
            waitForRendering(view)
            check("announcing")
            // The announcement is read whole (it was shortened to its symbol and "…" beside the
            // buttons on the narrow pane).
            const said = findChild(pane, "announcementText")
            compare(said.text, "Recap copied")
            compare(UiTest.accessibleRole(said), Accessible.StatusBar, "heard as a status line")
            verify(!said.truncated && said.height >= said.contentHeight - 0.5, "the announcement is not cut short")
            verify(said.width >= said.contentWidth - 0.5, "the announcement has its width, " + said.width
                   + " of " + said.contentWidth)
            verify(inside(said, pane), "the announcement lies inside the pane")
            if (data.width < 600)
                UiTest.shoot(view, "RecapsPage", "narrow-copied")
        }

        // The page keeps inside its column, at the window's default width and at its narrowest,
        // with the folder menu shown: the toolbar's search and folder menu did not give way, and the
        // whole page reached 29 pixels past the column's margin; at the narrowest the list gives
        // way to the shown session's actions.
        function test_thePageKeepsInsideItsColumn_data() {
            return [{ tag: "the window's default width", width: 495 + 40 },
                    { tag: "the narrowest window", width: 415 + 40 }]
        }
        function test_thePageKeepsInsideItsColumn(data) {
            const view = makePage(data.width, 600)
            const page = view.page
            verify(findChild(page, "folderMenuButton").visible, "two folders: the folder menu shows")
            for (const name of ["toolbar", "searchBox", "folderMenuButton", "refresh", "openFolder", "browser",
                                "detailPane"]) {
                const item = findChild(page, name)
                verify(item && item.visible, name + " shows")
                verify(inside(item, page), data.tag + ": " + name + " lies inside the page")
            }
            const pane = findChild(page, "detailPane")
            checkDetailHeader(pane, data.tag)
            // The transcript-only session's card keeps its buttons inside the pane too.
            findChild(view, "sessionList").forceActiveFocus()
            keyClick(Qt.Key_Down)
            tryCompare(view.model.detail, "detailBody", "missing")
            waitForRendering(view)
            // The card's heading and buttons keep inside it.
            const card = findChild(pane, "missingRecap")
            for (const name of ["missingRecapTitle", "generateRecap", "openTranscript"]) {
                const item = findChild(card, name)
                verify(inside(item, card), data.tag + ": " + name + " lies inside its card")
            }
            verify(!findChild(card, "missingRecapTitle").truncated, "the card's heading is read whole")
            UiTest.shoot(view, "RecapsPage", "column at " + data.tag + ", transcript only")
        }

        // The page as the settings window makes it: in a loader that fills the page's column, over
        // the engine's library, which already lists the sessions when the page is made. The page is
        // made at its own size first and then takes the column's; the header is laid out for the
        // column it ends in.
        Component {
            id: columnComponent
            Item {
                property alias loader: loader
                width: 496
                height: 560
                Loader {
                    id: loader
                    anchors.fill: parent
                }
            }
        }
        function test_aPageMadeOverAListedLibraryFitsItsColumn() {
            const ready = UiTest.create("RecapsPageModel")
            ready.pageShown()
            tryCompare(ready.detail, "bodyState", "browser", 10000)
            tryCompare(ready.detail, "detailBody", "preview", 10000)
            const model = UiTest.create("RecapsPageModel")
            compare(model.detail.bodyState, "browser", "the rows are there before the page is made")
            const column = createTemporaryObject(columnComponent, root)
            column.loader.setSource("qrc:/qt/qml/Murmelvane/RecapsPage.qml", { model: model })
            tryCompare(column.loader, "status", Loader.Ready)
            tryCompare(model.detail, "detailBody", "preview", 10000)
            waitForRendering(column)
            checkDetailHeader(findChild(column.loader.item, "detailPane"), "made in the column")
            column.destroy()

            // Made at the window's default width at once, as the header test makes it.
            const again = UiTest.create("RecapsPageModel")
            compare(again.detail.bodyState, "browser")
            const view = createTemporaryObject(pageComponent, root, { model: again, width: 536, height: 600 })
            tryCompare(again.detail, "detailBody", "preview", 10000)
            waitForRendering(view)
            checkDetailHeader(findChild(view, "detailPane"), "made at its size")
        }

        // Menus take the scheme's colours, also when the scheme changes while the page is open:
        // the entries inside a popup kept the style's dark text on the dark menu.
        function test_menusFollowTheScheme() {
            function contrast(entry, menu) {
                return Math.abs(entry.contentItem.color.hslLightness - menu.background.color.hslLightness)
            }
            const view = makePage()
            const folderMenu = findChild(view, "folderMenu")
            mouseClick(findChild(view, "folderMenuButton"))
            tryVerify(() => folderMenu.opened)
            const allFolders = findChild(view, "allFolders")
            verify(contrast(allFolders, folderMenu) > 0.5, "light: " + allFolders.contentItem.color + " on "
                   + folderMenu.background.color)
            UiTest.setDark(true)
            tryVerify(() => Style.dark)
            tryVerify(() => contrast(allFolders, folderMenu) > 0.5, 5000, "dark: " + allFolders.contentItem.color
                      + " on " + folderMenu.background.color)
            UiTest.restoreScheme()
            tryVerify(() => Style.dark === UiTest.startedDark())
            UiTest.shoot(view, "RecapsPage", "folder-menu")
            folderMenu.close()

            const moreMenu = findChild(view, "moreMenu")
            mouseClick(findChild(view, "moreButton"))
            tryVerify(() => moreMenu.opened)
            const exportPdf = findChild(view, "exportPdf")
            UiTest.setDark(true)
            tryVerify(() => Style.dark)
            tryVerify(() => contrast(exportPdf, moreMenu) > 0.5, 5000, "dark: " + exportPdf.contentItem.color
                      + " on " + moreMenu.background.color)
            UiTest.restoreScheme()
            tryVerify(() => Style.dark === UiTest.startedDark())
            UiTest.shoot(view, "RecapsPage", "more-menu")
            moreMenu.close()
        }

        // Delete asks first, over the page; Cancel keeps the meeting.
        function test_trashConfirmation() {
            const view = makePage()
            view.model.actions.requestTrashOfSelection()
            const alert = findChild(view.page, "deleteConfirmation")
            tryVerify(() => alert.opened)
            compare(findChild(alert, "alertTitle").text, "Move this meeting to the Trash?")
            compare(findChild(alert, "alertAccept").text, "Move to Trash")
            // Its texts and both buttons read in either scheme, also after a change while it is open
            // (Cancel kept the light scheme's colours).
            compare(UiTest.schemeFaults(alert), "")
            UiTest.shoot(view, "RecapsPage", "trash-confirmation")
            mouseClick(findChild(alert, "alertReject"))
            tryCompare(view.model.actions, "isConfirmingDelete", false)
            compare(view.model.detail.selectedTitle, "Weekly sync")
        }

        // The keyboard's Menu key (and Shift+F10) on the list opens the shown meeting's menu under
        // its row, as a right click does.
        function test_theRowMenuFromTheKeyboard() {
            const view = makePage()
            const list = findChild(view, "sessionList")
            list.forceActiveFocus()
            for (const key of [[Qt.Key_Menu, Qt.NoModifier], [Qt.Key_F10, Qt.ShiftModifier]]) {
                keyClick(key[0], key[1])
                let menu = null
                tryVerify(() => {
                    const layers = Overlay.overlay.children
                    for (let i = 0; i < layers.length; ++i) {
                        if (layers[i].visible && layers[i].width > 0)
                            menu = layers[i]
                    }
                    return menu !== null
                }, 5000, "no menu after key " + key[0])
                keyClick(Qt.Key_Escape)
                tryVerify(() => !menu.visible)
                verify(list.activeFocus, "the keys are back on the list")
            }
        }

        // For a meeting with only a transcript the More menu shows Rename, Show in Files and Move
        // to Trash: the arrows walk those and never the entries it hides (the copy and the
        // exports), which a screen reader heard while nothing was lit.
        function test_theMoreMenuWalksOnlyWhatItShows() {
            const view = makePage()
            findChild(view, "sessionList").forceActiveFocus()
            keyClick(Qt.Key_End)
            tryCompare(view.model.detail, "selectedTitle", "Kickoff")
            const moreMenu = findChild(view, "moreMenu")
            const hidden = ["copyTranscriptEntry", "exportPdf", "exportDocx"].map(name => findChild(view, name))
            const button = findChild(view, "moreButton")
            button.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryVerify(() => moreMenu.opened)
            for (const entry of hidden)
                verify(!entry.visible, entry.objectName + " is not shown")
            const focusedName = () => {
                const entries = ["copyTranscriptEntry", "exportPdf", "exportDocx", "renameEntry", "revealEntry",
                                 "trashEntry"]
                return entries.find(name => findChild(view, name).activeFocus) || "none"
            }
            for (const expected of ["renameEntry", "revealEntry", "trashEntry"]) {
                keyClick(Qt.Key_Down)
                compare(focusedName(), expected, "Down")
            }
            for (const expected of ["revealEntry", "renameEntry"]) {
                keyClick(Qt.Key_Up)
                compare(focusedName(), expected, "Up")
            }
            // Up from the first shown entry stays among the shown ones.
            keyClick(Qt.Key_Up)
            verify(hidden.every(entry => !entry.activeFocus), "a hidden entry took the keys: " + focusedName())
            keyClick(Qt.Key_Escape)
            tryVerify(() => !moreMenu.visible)
            tryVerify(() => button.activeFocus, 2000, "the keys are back on the button")
        }

        function test_searchWithoutMatches() {
            const view = makePage()
            const field = findChild(view, "searchField")
            field.forceActiveFocus()
            keyClick(Qt.Key_Z)
            keyClick(Qt.Key_Q)
            tryCompare(view.model.detail, "hasSelection", false)
            verify(findChild(view, "noMatches").visible)
            UiTest.shoot(view, "RecapsPage", "no-match")
            keyClick(Qt.Key_Escape)
            compare(view.model.sessions.searchText, "")
            verify(view.model.detail.hasSelection)
        }

        function test_renameSheet() {
            const view = makePage()
            view.model.actions.beginRename()
            const field = findChild(view.page, "renameField")
            tryVerify(() => field && field.visible)
            compare(field.text, "Weekly sync")
            const button = findChild(view.page, "renameButton")
            verify(!button.enabled, "unchanged title")
            verify(findChild(view.page, "calendarNotice").visible, "the event says Planning")
            // Heading, field and buttons read in either scheme (they kept the light scheme's colours:
            // dark text and light buttons on the dark sheet, a white field).
            compare(UiTest.schemeFaults(findChild(view.page, "renameSheet")), "")
            // The field takes the keys with the title selected, so typing replaces it.
            tryVerify(() => field.activeFocus, 2000, "the field has the keys")
            compare(field.selectedText, "Weekly sync")
            keyClick(Qt.Key_P)
            compare(field.text, "p", "typing replaced the title")
            compare(view.model.actions.renameTitleText, "p")
            view.model.actions.renameTitleText = "Planning"
            verify(button.enabled)
            verify(!findChild(view.page, "calendarNotice").visible, "the typed title equals the event's")
            compare(UiTest.schemeFaults(findChild(view.page, "renameSheet")), "", "with the Rename button enabled")
            UiTest.shoot(field.parent.parent, "RenameSessionSheet", "typed")
            mouseClick(findChild(view.page, "renameCancel"))
            tryCompare(view.model.actions, "isRenameSheetOpen", false)
        }

        function test_peopleSheet() {
            const view = makePage()
            view.model.actions.openPeopleEditor()
            tryVerify(() => view.model.actions.peopleEditor !== null)
            const editor = view.model.actions.peopleEditor
            tryVerify(() => findChild(view.page, "personField") !== null)
            verify(findChild(view.page, "nobody").visible, "nobody attached yet")
            verify(!findChild(view.page, "regenerate").enabled)
            // Heading, field, side list and buttons read in either scheme (they kept the light
            // scheme's colours on the dark sheet).
            compare(UiTest.schemeFaults(findChild(view.page, "peopleSheet")), "")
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
            // The names read in either scheme. (The whole sheet is checked above, before the stale
            // recap's notice shows: orange text on the light sheet is the notice colour everywhere.)
            compare(UiTest.schemeFaults(findChild(view.page, "peopleFrame")), "")

            // The side list's entries, the one under the pointer too.
            const side = findChild(view.page, "affiliation")
            mouseClick(side)
            tryVerify(() => side.popup.opened)
            side.forceActiveFocus()
            keyClick(Qt.Key_Down)
            tryCompare(side, "highlightedIndex", 1)
            compare(UiTest.schemeFaults(side.popup), "")
            UiTest.shoot(side.popup.contentItem, "SessionPeopleEditorSheet", "side-list")
            side.popup.close()
            tryVerify(() => !side.popup.visible)
            UiTest.shoot(findChild(view.page, "personField").parent.parent, "SessionPeopleEditorSheet", "one-person")
            mouseClick(findChild(view.page, "done"))
            tryVerify(() => view.model.actions.peopleEditor === null)
        }
    }
}
