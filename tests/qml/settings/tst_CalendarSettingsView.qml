// The Calendar page over its real model and the test engine's calendar manager: without the Google
// OAuth client only the notice shows, naming where the client goes; with it, the account section
// with its empty state and the add buttons, and no preview while no account is connected.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 680
    height: 700

    ViewTestCase {
        id: testCase
        name: "CalendarSettingsView"
        when: windowShown

        Component {
            id: pageComponent
            Rectangle {
                id: background
                required property CalendarSettingsModel model
                width: 640
                height: 660
                color: Style.windowFill
                CalendarSettingsView {
                    x: 20
                    y: 20
                    width: 600
                    model: background.model
                }
            }
        }

        function makePage() {
            const model = UiTest.create("CalendarSettingsModel")
            verify(model, "the model is made")
            tryCompare(model, "isConfigurationKnown", true, 10000)
            const view = createTemporaryObject(pageComponent, root, { model: model })
            verify(view, "the page is made")
            waitForRendering(view)
            return view
        }

        function visibleChild(view, name) {
            const found = findChild(view, name)
            verify(found, name)
            return found.visible
        }

        function test_1_withoutTheClientOnlyTheNoticeShows() {
            const view = makePage()
            verify(visibleChild(view, "credentialsNotice"))
            verify(!visibleChild(view, "accountSection"))
            compare(findChild(view, "credentialsSource").text, "settings.json: googleOAuthClient")
            verify(findChild(view, "credentialsBuildHint").text.indexOf("MURMELVANE_GOOGLE_CLIENT_ID") >= 0)
            verify(visibleChild(view, "getCredentials"))
            UiTest.shoot(view, "CalendarSettingsView", "not configured")
        }

        function test_2_withTheClientTheAccountsShowEmpty() {
            UiTest.writeHomeFile(".config/murmelvane-app/settings.json",
                                 JSON.stringify({ googleOAuthClient: { clientId: "123-test.apps.example",
                                                                       clientSecret: "TEST-secret" } }))
            const view = makePage()
            verify(!visibleChild(view, "credentialsNotice"))
            verify(visibleChild(view, "accountSection"))
            verify(visibleChild(view, "emptyState"))
            verify(visibleChild(view, "addAccount"))
            verify(findChild(view, "addAccount").enabled)
            verify(findChild(view, "add").enabled)
            verify(!visibleChild(view, "waitingText"))
            verify(!visibleChild(view, "syncStatusCard"))
            verify(!visibleChild(view, "previewSection"), "no preview before the first account")
            UiTest.shoot(view, "CalendarSettingsView", "no accounts")
        }
    }
}
