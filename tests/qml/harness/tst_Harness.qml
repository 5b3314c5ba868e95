// The conditions every view test runs in: animations end at their first frame, DejaVu is the only
// font, the time zone is UTC, one pixel is one device pixel; and every picture taken is a check of
// the texts, the focus rings and the arrows in it against what they are drawn on.
import QtQuick
import QtQuick.Window
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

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

        // A surface that keeps its colours in either scheme, its marks faint or readable.
        Component {
            id: marks
            Rectangle {
                property bool readable: false
                width: 180
                height: 80
                color: "#FFFFFF"
                Text {
                    x: 10
                    y: 8
                    text: "Some text"
                    font.pixelSize: 13
                    color: parent.readable ? "#303030" : "#D8D8D8"
                }
                Rectangle {
                    objectName: "focusRing"
                    x: 10
                    y: 40
                    width: 60
                    height: 24
                    color: "transparent"
                    border.width: 2
                    border.color: parent.readable ? "#0058C0" : "#E0E0E0"
                }
                SymbolIcon {
                    x: 120
                    y: 44
                    symbol: "chevron.down"
                    size: 16
                    color: parent.readable ? "#303030" : "#E8E8E8"
                }
            }
        }

        function test_everyPictureChecksTheTextsRingsAndArrowsInIt() {
            for (const readable of [false, true]) {
                const surface = createTemporaryObject(marks, root, { readable: readable })
                waitForRendering(surface)
                let faults = ""
                try {
                    UiTest.shoot(surface, "Harness", readable ? "readable marks" : "faint marks")
                } catch (error) {
                    faults = String(error)
                }
                if (readable) {
                    compare(faults, "")
                    continue
                }
                for (const expected of ["\"Some text\"", "focus ring", "arrow"])
                    verify(faults.indexOf(expected) >= 0, expected + " is not among the faults: " + faults)
            }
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
