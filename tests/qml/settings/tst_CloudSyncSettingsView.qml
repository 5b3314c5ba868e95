// The Cloud Sync page over its real model and the test engine's Drive sync and recording folders,
// read from settings.json when the page is shown: the destinations with their account, shared-drive
// badge and files, the folder rows local or routed, the route menu with its
// destinations and the policy menu whose toggle is stored; both menus read in either scheme.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 760
    height: 900

    ViewTestCase {
        id: testCase
        name: "CloudSyncSettingsView"
        when: windowShown

        Component {
            id: pageComponent
            Rectangle {
                id: background
                required property CloudSyncSettingsModel model
                width: 720
                height: 860
                color: Style.windowFill
                CloudSyncSettingsView {
                    x: 20
                    y: 20
                    width: 680
                    model: background.model
                }
            }
        }

        function initTestCase() {
            verify(UiTest.create("CloudSyncSettingsModel"), "the engine is made")
            UiTest.writeHomeFile(".config/murmelvane-app/settings.json", JSON.stringify({
                googleOAuthClient: { clientId: "123-test.apps.example", clientSecret: "TEST-secret" },
                categories: [{ name: "Team Meetings", slug: "team-meetings" }, { name: "Private", slug: "private" }],
                cloudSync: {
                    driveConnections: [{ id: "conn-1", email: "ana@acme.io", createdAt: 0, grantedScopes: [] },
                                       { id: "conn-2", email: "bo@acme.io", createdAt: 0, grantedScopes: [] }],
                    driveDestinations: [
                        { id: "dest-1", name: "Team", connectionId: "conn-1", folderId: "folder1",
                          displayPath: "My Drive / Team", createdAt: 0,
                          uploadPolicy: { includeRecap: false, includeMetadata: true, includeTranscript: true,
                                          includeAudio: false } },
                        { id: "dest-2", name: "Board", connectionId: "conn-2", folderId: "folder2",
                          displayPath: "Board Drive / Minutes", sharedDriveId: "drive-9", createdAt: 0 }],
                    folderRoutes: [{ folderSlug: "", destinationId: "dest-1" }, { folderSlug: "private" }]
                }
            }))
        }

        function makePage() {
            const model = UiTest.create("CloudSyncSettingsModel")
            verify(model, "the model is made")
            const view = createTemporaryObject(pageComponent, root, { model: model })
            verify(view, "the page is made")
            // Shown: the Drive state and the folders are read again.
            tryVerify(() => model.folders.count === 3 && model.destinations.count >= 1, 10000)
            waitForRendering(view)
            return view
        }

        function test_cardsAndMenus() {
            const view = makePage()
            verify(!findChild(view, "pickerStatus").visible, "no picker has run")
            verify(!findChild(view, "destinationsEmptyState").visible)
            const team = findChild(view, "destination Team")
            verify(team)
            compare(findChild(team, "account").text, "ana@acme.io")
            compare(findChild(team, "policyMenu").text, "Files: metadata, transcript")
            const board = findChild(view, "destination Board")
            verify(board)
            compare(findChild(board, "account").text, "bo@acme.io")

            const main = findChild(view, "folder Main folder")
            verify(main)
            compare(findChild(main, "pathPreview").text, "YYYY/MM/DD")
            compare(findChild(main, "routeMenu").Accessible.name, "Main folder: Team")
            const meetings = findChild(view, "folder Team Meetings")
            compare(findChild(meetings, "pathPreview").text, "team-meetings/YYYY/MM/DD")
            compare(findChild(meetings, "routeMenu").Accessible.name, "Team Meetings: Local only")
            UiTest.shoot(view, "CloudSyncSettingsView", "routed")

            // The route menu: Local only, the destinations, and the picker's entry.
            mouseClick(findChild(meetings, "routeMenu"))
            const popup = findChild(meetings, "routePopup")
            tryVerify(() => popup.opened)
            const menu = popup.contentItem
            verify(findChild(menu, "localOnly").checked)
            verify(!findChild(menu, "route Team").checked)
            verify(!findChild(menu, "route Board").checked)
            verify(findChild(menu, "chooseDriveFolder"))
            UiTest.shoot(view, "CloudSyncSettingsView", "route menu")
            mouseClick(findChild(menu, "route Team"))
            tryVerify(() => findChild(findChild(view, "folder Team Meetings"), "routeMenu").Accessible.name
                      === "Team Meetings: Team", 10000)
        }

        // The route and policy menus read in either scheme, also after a change while open (their
        // entries kept the light scheme's dark text on the dark menu).
        function test_menusFollowTheScheme() {
            const view = makePage()
            const meetings = findChild(view, "folder Team Meetings")
            mouseClick(findChild(meetings, "routeMenu"))
            const route = findChild(meetings, "routePopup")
            tryVerify(() => route.opened)
            compare(UiTest.schemeFaults(route), "")
            route.close()
            tryVerify(() => !route.visible)

            const team = findChild(view, "destination Team")
            mouseClick(findChild(team, "policyMenu"))
            const policy = findChild(team, "policyPopup")
            tryVerify(() => policy.opened)
            compare(UiTest.schemeFaults(policy), "")
            policy.close()
            tryVerify(() => !policy.visible)
        }

        function test_policyToggleIsStored() {
            const view = makePage()
            const team = findChild(view, "destination Team")
            mouseClick(findChild(team, "policyMenu"))
            tryVerify(() => findChild(team, "policyPopup").opened)
            verify(!findChild(team, "includeRecap").checked)
            verify(findChild(team, "includeTranscript").checked)
            UiTest.shoot(view, "CloudSyncSettingsView", "policy menu")
            mouseClick(findChild(team, "includeAudio"))
            tryVerify(() => findChild(findChild(view, "destination Team"), "policyMenu").text
                      === "Files: metadata, transcript, audio", 10000)
        }
    }
}
