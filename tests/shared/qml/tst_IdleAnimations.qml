import QtQuick
import QtTest
import Mosswick

// Endless animations run only while the user can see them: in a shown, active window, on a
// visible item. Anything else would have the window redraw every frame at rest. (Another window
// taking the activation cannot be staged on the offscreen platform: it keeps both active.)
TestCase {
    id: test
    name: "IdleAnimations"
    when: windowShown
    visible: true
    width: 200
    height: 200

    Component {
        id: spinnerWindow
        Window {
            width: 200
            height: 200
            property alias spinner: spinner
            Loading { id: spinner }
        }
    }
    Component {
        id: hintWindow
        Window {
            width: 400
            height: 300
            property alias overlay: overlay
            SectionWithOverlay {
                id: overlay
                anchors.fill: parent
                showHint: true
                hintHeight: 250
                // Left alone, the arrows rest; tests of the window's state keep them going.
                shimmerRestAfter: 600000
                flickable: list
                Flickable {
                    id: list
                    anchors.fill: parent
                    contentHeight: 1100
                }
            }
        }
    }

    function shownAndActive(window) {
        window.show()
        window.requestActivate()
        tryVerify(() => window.active)
    }

    function test_endlessAnimationsStopWhenNotSeen_data() {
        return [
            { tag: "busy indicator", component: spinnerWindow, item: w => w.spinner, running: w => w.spinner.running },
            { tag: "more-below hint", component: hintWindow, item: w => w.overlay.hint, running: w => w.overlay.shimmering }
        ]
    }

    function test_endlessAnimationsStopWhenNotSeen(data) {
        const window = createTemporaryObject(data.component, test)
        shownAndActive(window)
        tryVerify(() => data.running(window), 2000, "not running in the active window")

        // The item itself hidden.
        data.item(window).visible = false
        verify(!data.running(window), "running on a hidden item")
        data.item(window).visible = true
        tryVerify(() => data.running(window))

        // The window hidden, then shown again.
        window.hide()
        tryVerify(() => !data.running(window), 2000, "running in a hidden window")
        shownAndActive(window)
        tryVerify(() => data.running(window))
    }

    // Left alone, the arrows rest fully shown; the next input in the window starts them again.
    function test_shimmerRestsWhenLeftAlone_data() {
        return [
            { tag: "pointer moved", input: w => mouseMove(w.overlay, 30, 30) },
            { tag: "wheel turned", input: w => mouseWheel(w.overlay, 30, 30, 0, -120) },
            { tag: "button pressed", input: w => mouseClick(w.overlay, 30, 30) }
        ]
    }

    function test_shimmerRestsWhenLeftAlone(data) {
        const window = createTemporaryObject(hintWindow, test)
        shownAndActive(window)
        tryVerify(() => window.overlay.shimmering)
        window.overlay.shimmerRestAfter = 50
        tryVerify(() => !window.overlay.shimmering, 10000, "still shimmering in a window left alone")
        compare(findChild(window.overlay, "moreBelowArrows").opacity, 1)
        data.input(window)
        verify(window.overlay.shimmering, "the input did not start the shimmer again")
        tryVerify(() => !window.overlay.shimmering, 10000)
    }

    // A list that fits has no hint, so nothing shimmers.
    function test_noHintNoShimmer() {
        const window = createTemporaryObject(hintWindow, test)
        shownAndActive(window)
        tryVerify(() => window.overlay.shimmering)
        window.overlay.flickable.contentHeight = 100
        tryVerify(() => !window.overlay.shimmering)
    }
}
