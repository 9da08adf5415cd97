import QtQuick
import QtTest
import Mosswick

TestCase {
    name: "HoverWidget"
    when: windowShown
    // A TestCase is invisible by default; the components under test need a visible parent.
    visible: true
    width: 300
    height: 200

    Component {
        id: widgetComponent
        HoverWidget {
            x: 50; y: 50; width: 100; height: 60
            builder: Component { Rectangle { objectName: "built"; property bool hovered; color: hovered ? "red" : "blue" } }
        }
    }

    SignalSpy { id: spy; signalName: "hoveredChanged" }

    function test_enterMoveLeave() {
        mouseMove(this, 5, 5)
        const widget = createTemporaryObject(widgetComponent, this)
        spy.target = widget
        spy.clear()
        verify(!widget.hovered, "false at creation")
        mouseMove(this, 60, 60)
        tryCompare(widget, "hovered", true)
        compare(findChild(widget, "built").hovered, true, "the builder's item is redrawn with the flag")
        mouseMove(this, 80, 70)
        mouseMove(this, 140, 100)
        compare(widget.hovered, true)
        compare(spy.count, 1, "moving inside changes nothing")
        mouseMove(this, 200, 150)
        tryCompare(widget, "hovered", false)
        compare(spy.count, 2)
        compare(findChild(widget, "built").hovered, false)
    }
}
