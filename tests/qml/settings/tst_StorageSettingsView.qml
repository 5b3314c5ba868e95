// The Storage page over its real model and the real folder manager, with settings.json in the test
// engine's home: the switch rows in light and dark (their fills "#F4F4F6" and "#1D1D23"), a global
// switch storing its change, a folder's cleanup menu with its check mark and switch states
// following the stored policy and its texts readable in either scheme, the rename editor whose
// "Save" is disabled on blank text, the main folder's "Use" while another folder is active, and a
// long data folder shortened in the middle yet selectable whole. Screenshots light and dark.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 720
    height: 1100

    ViewTestCase {
        id: testCase
        name: "StorageSettingsView"
        when: windowShown

        Component {
            id: pageComponent
            Rectangle {
                id: background
                required property StorageSettingsModel model
                required property SettingsRootModel settingsRoot
                required property DataLocationSettingsModel dataLocation
                property alias page: page
                width: 700
                height: page.implicitHeight + 40
                color: Style.windowFill
                StorageSettingsView {
                    id: page
                    x: 20
                    y: 20
                    width: 660
                    model: background.model
                    settingsRoot: background.settingsRoot
                    dataLocation: background.dataLocation
                }
            }
        }

        function writeSettings(settings) {
            UiTest.writeHomeFile(".config/murmelvane-app/settings.json", JSON.stringify(settings))
        }

        function makePage(settings) {
            writeSettings(settings)
            const model = UiTest.create("StorageSettingsModel")
            verify(model, "the model is made")
            const settingsRoot = UiTest.create("SettingsRootModel")
            verify(settingsRoot, "the root is made")
            // The data location's model as the page switch makes it.
            settingsRoot.selectedTab = "storage"
            const dataLocation = settingsRoot.pageProperties.dataLocation
            verify(dataLocation, "the data location's model is made")
            const view = createTemporaryObject(pageComponent, root,
                                               { model: model, settingsRoot: settingsRoot, dataLocation: dataLocation })
            verify(view, "the page is made")
            // Shown: the manager has read the file (the engine's manager may still show the last
            // test's, which can hold as many folders).
            tryCompare(model.folders, "count", (settings.categories || []).length)
            const policy = settings.retentionPolicy || {}
            tryCompare(model, "keepAudio", !policy.moveAudioToTrashAfterRecap)
            tryCompare(model, "keepTranscript", !policy.moveTranscriptToTrashAfterRecap)
            tryCompare(model, "mainFolderActive", !settings.activeCategory)
            waitForRendering(view)
            return view
        }

        function menuOf(view) {
            const menu = findChild(view, "folderRow").cleanupMenu
            verify(menu, "the cleanup menu")
            return menu
        }

        function test_switchRowsLightAndDark() {
            const view = makePage({ retentionPolicy: { moveAudioToTrashAfterRecap: true, moveTranscriptToTrashAfterRecap: false },
                                    categories: [{ slug: "team", name: "Team" }], activeCategory: "team" })
            const audio = findChild(view, "keepAudioRow")
            const transcript = findChild(view, "keepTranscriptRow")
            verify(!findChild(audio, "switch").checked)
            verify(findChild(transcript, "switch").checked)
            verify(findChild(transcript, "badge").visible)
            verify(!findChild(audio, "badge").visible)

            UiTest.setDark(false)
            waitForRendering(view)
            verify(UiTest.colorNear(findChild(audio, "rowFill").color, "#F4F4F6"))
            UiTest.setDark(true)
            waitForRendering(view)
            verify(UiTest.colorNear(findChild(audio, "rowFill").color, "#1D1D23"))
            UiTest.restoreScheme()
            UiTest.shoot(view, "StorageSettingsView", "folder active")

            // A global switch stores its change, and the folder that follows the default shows it.
            mouseClick(findChild(audio, "switch"))
            tryVerify(() => view.model.keepAudio)
            tryCompare(view.model, "pendingEdits", 0)
            compare(findChild(view, "cleanupMenu").text, "Default: recap, metadata, transcript, audio")
            verify(findChild(audio, "switch").checked)
        }

        // The cleanup menu reads in either scheme, also after a change while open (its entries
        // kept the light scheme's dark text on the dark menu).
        function test_cleanupMenuFollowsTheScheme() {
            const view = makePage({ categories: [{ slug: "team", name: "Team" }] })
            mouseClick(findChild(view, "cleanupMenu"))
            const menu = menuOf(view)
            tryVerify(() => menu.opened)
            compare(UiTest.schemeFaults(menu), "")
            menu.close()
            tryVerify(() => !menu.visible)
        }

        function test_cleanupMenuShowsTheStoredChoice() {
            const view = makePage({ retentionPolicy: { moveAudioToTrashAfterRecap: true, moveTranscriptToTrashAfterRecap: false },
                                    categories: [{ slug: "team", name: "Team" }] })
            const button = findChild(view, "cleanupMenu")
            compare(button.text, "Default: recap, metadata, transcript")
            mouseClick(button)
            const menu = menuOf(view)
            tryVerify(() => menu.opened)
            const useDefault = menu.itemAt(0)
            verify(findChild(useDefault.contentItem, "check").visible, "the folder follows the default")
            compare(findChild(useDefault.contentItem, "title").text, "Use default - Keep: recap, metadata, transcript")
            verify(!menu.itemAt(2).checked, "the audio is moved by the default")
            verify(menu.itemAt(3).checked, "the transcript is kept")
            UiTest.shoot(menu.contentItem, "StorageSettingsView", "cleanup menu")

            // Switching the transcript off gives the folder a policy of its own.
            mouseClick(menu.itemAt(3))
            tryCompare(button, "text", "Keep: recap, metadata")
            tryVerify(() => !menu.visible, 5000, "a choice closes the menu")
            mouseClick(button)
            tryVerify(() => menu.opened)
            verify(!findChild(menu.itemAt(0).contentItem, "check").visible)
            verify(!menu.itemAt(2).checked)
            verify(!menu.itemAt(3).checked)

            mouseClick(menu.itemAt(5))
            tryCompare(button, "text", "Keep: recap, metadata, transcript, audio")
            tryVerify(() => !menu.visible)
            mouseClick(button)
            tryVerify(() => menu.opened)
            verify(menu.itemAt(2).checked)
            verify(menu.itemAt(3).checked)
            mouseClick(menu.itemAt(0))
            tryCompare(button, "text", "Default: recap, metadata, transcript")
            tryCompare(view.model, "pendingEdits", 0)
        }

        function test_renameSaveIsDisabledOnBlankText() {
            const view = makePage({ categories: [{ slug: "team", name: "Team" }, { slug: "board", name: "Board" }],
                                    activeCategory: "board" })
            const editor = findChild(view, "renameEditor")
            verify(!editor.visible)
            mouseClick(findChild(view, "renameFolder"))
            tryVerify(() => findChild(view, "renameEditor").visible)
            const field = findChild(view, "renameField")
            const save = findChild(view, "saveRename")
            compare(field.text, view.model.renameCategoryName)
            verify(save.enabled)
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            keyClick(Qt.Key_Space)
            compare(view.model.renameCategoryName, " ")
            verify(!save.enabled, "blank text cannot be saved")
            keyClick(Qt.Key_N)
            verify(save.enabled)
            UiTest.shoot(view, "StorageSettingsView", "rename editor")
            mouseClick(findChild(view, "cancelRename"))
            tryVerify(() => !findChild(view, "renameEditor").visible)
            compare(view.model.selectedCategoryForEditing, "")
            compare(view.model.pendingEdits, 0, "cancelling stores nothing")
        }

        function test_theMainFolderOffersUseWhileAnotherFolderIsActive() {
            const view = makePage({ categories: [{ slug: "team", name: "Team" }], activeCategory: "team" })
            verify(!findChild(view, "mainFolderActive").visible)
            const use = findChild(view, "useMainFolder")
            verify(use.visible)
            verify(findChild(view, "activeBadge").visible, "the folder's row carries the badge")
            mouseClick(use)
            tryVerify(() => findChild(view, "mainFolderActive").visible)
            verify(!findChild(view, "useMainFolder").visible)
            verify(!findChild(view, "activeBadge").visible)
            verify(findChild(view, "useFolder").visible)
            tryCompare(view.model, "pendingEdits", 0)
        }

        function test_theDataLocationBlockShowsTheRootsFolder() {
            const view = makePage({})
            const block = findChild(view, "dataLocation")
            verify(block && block.visible, "the data location block")
            verify(!findChild(view, "transcriptionEngine"), "no recording section")
            verify(!findChild(view, "advancedCards"), "no advanced card")
            verify(findChild(view, "changeDataDirectory").visible, "the change goes to the window's root")
            view.settingsRoot.shown()
            tryVerify(() => view.settingsRoot.dataDirectoryPath !== "")
            tryCompare(findChild(view, "dataDirectoryPath"), "text", view.settingsRoot.dataDirectoryPath)
            view.settingsRoot.hidden()
        }

        // A data folder too long for its row shows its beginning and its own name with an ellipsis
        // between them (it was cut off at its end), leaves the buttons their room, and can still be
        // selected and copied whole; its accessible name is the whole path.
        function test_aLongDataFolderIsShortenedInTheMiddle() {
            const deep = "Work/Clients/Northwind Traders/Quarterly Reviews/Meeting Recordings Archive/Murmelvane"
            const folder = UiTest.writeHomeFile(deep + "/.keep", "").replace("/.keep", "")
            const view = makePage({ dataDirectory: folder })
            view.settingsRoot.shown()
            const path = findChild(view, "dataDirectoryPath")
            tryCompare(path, "text", folder)
            waitForRendering(view)
            compare(path.Accessible.name, folder)
            const shown = findChild(path, "shownText")
            verify(shown && shown.visible, "the shortened line shows")
            compare(shown.elide, Text.ElideMiddle)
            verify(shown.truncated, "the path is longer than its row: " + path.width)
            verify(path.shortened)
            const metrics = Qt.createQmlObject("import QtQuick; TextMetrics { elide: Text.ElideMiddle }", path)
            metrics.font = shown.font
            metrics.elideWidth = shown.width
            metrics.text = folder
            verify(metrics.elidedText.startsWith(folder.substring(0, 6)), metrics.elidedText)
            verify(metrics.elidedText.endsWith("/Murmelvane"), metrics.elidedText)
            for (const name of ["changeDataDirectory", "openDataDirectory"]) {
                const button = findChild(view, name)
                verify(Math.abs(button.width - button.implicitWidth) < 0.5, name + " keeps its width")
                verify(button.mapToItem(path, 0, 0).x >= path.width, name + " lies after the path")
            }
            UiTest.shoot(findChild(view, "dataLocation"), "StorageSettingsView", "long-data-folder")

            // A press gives the whole line to select in; copying takes all of it.
            mouseClick(path, 10, path.height / 2)
            const input = findChild(path, "selectableText")
            tryVerify(() => input.activeFocus, 2000, "the line takes the focus")
            verify(!shown.visible && !path.shortened, "the whole line shows while selecting")
            keySequence(StandardKey.SelectAll)
            compare(input.selectedText, folder)
            input.focus = false
            verify(shown.visible && path.shortened, "shortened again once left")
            view.settingsRoot.hidden()
        }

        function test_noFolders() {
            const view = makePage({})
            verify(findChild(view, "mainFolderActive").visible)
            verify(!findChild(view, "useMainFolder").visible)
            verify(!findChild(view, "addFolder").enabled, "no name, no folder")
            verify(findChild(view, "mainFolderPath").text.endsWith("/YYYY/MM/DD"))
            UiTest.shoot(view, "StorageSettingsView", "no folders")
        }
    }
}
