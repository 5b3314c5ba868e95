// The conditions every view test runs in: animations end at their first frame, DejaVu is the only
// font, the time zone is UTC, one pixel is one device pixel.
import QtQuick
import QtQuick.Window
import QtTest
import MurmelvaneTestViews

// The test's window: views made by a test are its children (a TestCase itself is not shown).
Item {
    id: root
    width: 200
    height: 100

    ViewTestCase {
        id: testCase
        name: "Harness"
        when: windowShown

        Component {
            id: animated
            Rectangle {
                width: 10
                height: 10
                Behavior on x { NumberAnimation { duration: 60000 } }
            }
        }

        Component {
            id: text
            Text { text: "Murmelvane"; font.family: "Liberation Serif"; font.pixelSize: 20 }
        }

        function test_animationsEndAtTheirFirstFrame() {
            const rectangle = createTemporaryObject(animated, root)
            rectangle.x = 150
            tryCompare(rectangle, "x", 150, 1000)
        }

        function test_dejaVuIsTheOnlyFont() {
            const label = createTemporaryObject(text, root)
            // Asked for a font that is not there, it gets one of DejaVu's.
            verify(label.fontInfo.family.startsWith("DejaVu"), label.fontInfo.family)
        }

        function test_timeIsUtcAndPixelsAreDevicePixels() {
            compare(Qt.formatDateTime(new Date(0), "yyyy-MM-dd hh:mm"), "1970-01-01 00:00")
            compare(Screen.devicePixelRatio, 1)
        }
    }
}
