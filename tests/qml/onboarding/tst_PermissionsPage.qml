// The Permissions page over its real model: a row per permission in order, each pill saying its
// status and a button only while the permission is missing, the hint lines only beside a missing
// one, and the refresh button.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 700
    height: 600

    ViewTestCase {
        name: "PermissionsPage"
        when: windowShown

        Component {
            id: pageComponent
            Rectangle {
                id: background
                required property PermissionsPageModel model
                width: 660
                height: page.implicitHeight + 40
                color: Style.windowFill
                property alias page: page
                PermissionsPage {
                    id: page
                    x: 20
                    y: 20
                    width: 620
                    model: background.model
                }
            }
        }

        function test_rowsFollowTheModel() {
            const model = UiTest.create("PermissionsPageModel")
            verify(model)
            const view = createTemporaryObject(pageComponent, root, { model: model })
            waitForRendering(view)
            // Showing the page asked every status; the answers come from the test session.
            wait(300)
            const keys = ["accessibility", "microphone", "systemAudio", "notifications"]
            compare(model.rows.count, 4)
            for (let index = 0; index < keys.length; ++index) {
                const values = model.rows.get(index)
                compare(values.key, keys[index])
                const pill = findChild(view, keys[index] + "Pill")
                verify(pill, keys[index])
                compare(pill.Accessible.name, values.title + ": " + values.pillLabel)
                const action = findChild(view, keys[index] + "Action")
                compare(action.visible, values.showsAction, keys[index])
                if (values.showsAction)
                    compare(action.text, values.actionLabel)
            }
            compare(findChild(view, "accessibilityHint").visible, model.showsAccessibilityHint)
            compare(findChild(view, "systemAudioHint").visible, model.showsSystemAudioHint)
            compare(findChild(view, "microphoneHint").visible, false, "the microphone has no hint")
            verify(findChild(view, "refreshStatus").visible)
            mouseClick(findChild(view, "refreshStatus"))
            UiTest.shoot(view, "PermissionsPage", "session")
        }
    }
}
