// A view test whose waits stretch with the machine. Qt's own tryVerify and tryCompare give up after
// a fixed time (5 s unless told), which a loaded machine's first frames or a menu's opening can
// outrun; here that time is what a quiet machine needs, stretched as the C++ tests' waits are.
import QtQuick
import QtTest
import MurmelvaneUiTest

TestCase {
    // Where the test called from, for a failure's message: the wait's own line would say nothing.
    function callerOf(stack) {
        const lines = String(stack).split("\n").filter(line => line.indexOf("ViewTestCase.qml") < 0)
        return lines.length > 0 ? lines[0] : ""
    }

    function tryVerify(expressionFunction, timeout, message) {
        const quiet = timeout === undefined ? 5000 : timeout
        const deadline = Date.now() + UiTest.patience(quiet)
        while (!expressionFunction() && Date.now() < deadline)
            wait(20)
        if (expressionFunction())
            return
        verify(false, (message ? message + ": " : "") + "not true within " + UiTest.patience(quiet)
               + " ms, at " + callerOf(new Error().stack))
    }

    function tryCompare(object, property, expected, timeout, message) {
        const quiet = timeout === undefined ? 5000 : timeout
        const deadline = Date.now() + UiTest.patience(quiet)
        while (!qtest_compareInternal(object[property], expected) && Date.now() < deadline)
            wait(20)
        compare(object[property], expected, (message ? message + ": " : "") + property + " after "
                + UiTest.patience(quiet) + " ms, at " + callerOf(new Error().stack))
    }
}
