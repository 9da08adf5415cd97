import QtQuick
import QtTest
import Mosswick

TestCase {
    name: "CustomTitleBar"
    when: windowShown
    // A TestCase is invisible by default; the components under test need a visible parent.
    visible: true
    width: 900
    height: 200

    Component { id: barComponent; CustomTitleBar { width: 900 } }

    function test_buttonsAndNames() {
        const bar = createTemporaryObject(barComponent, this)
        compare(bar.height, FramelessWindow.titleBarHeight)
        compare(findChild(bar, "minimizeButton").Accessible.name, "Minimize")
        compare(findChild(bar, "maximizeButton").Accessible.name, "Maximize")
        compare(findChild(bar, "closeButton").Accessible.name, "Close")
        const drag = findChild(bar, "dragArea")
        compare(drag.width, 900 - 3 * FramelessWindow.buttonWidth)
    }

    function test_doubleClickTogglesMaximized() {
        const bar = createTemporaryObject(barComponent, this)
        const window = bar.Window.window
        verify(!FramelessWindow.isMaximized(window))
        mouseDoubleClickSequence(findChild(bar, "dragArea"), 100, 10)
        tryVerify(() => FramelessWindow.isMaximized(window), 2000)
        tryCompare(findChild(bar, "maximizeButton").Accessible, "name", "Restore")
        // The next double click must not count as more clicks of the first: the platform's
        // double-click interval has to pass, and nothing marks its end.
        wait(Qt.styleHints.mouseDoubleClickInterval + 100)
        mouseDoubleClickSequence(findChild(bar, "dragArea"), 100, 10)
        tryVerify(() => !FramelessWindow.isMaximized(window), 2000)
        compare(findChild(bar, "maximizeButton").Accessible.name, "Maximize")
    }
}
