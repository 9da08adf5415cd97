import QtQuick
import QtTest
import Mosswick

TestCase {
    name: "SectionWithOverlay"
    when: windowShown
    visible: true
    width: 400
    height: 300

    Component {
        id: overlayComponent
        SectionWithOverlay {
            id: overlay
            width: 400
            height: 300
            hintHeight: 250
            flickable: list
            Flickable {
                id: list
                anchors.fill: parent
                contentHeight: 1100
            }
        }
    }

    function test_opacity_data() {
        // The list can scroll 800 pixels.
        return [
            { tag: "at the top", y: 0, opacity: 1 },
            { tag: "50 px from the end", y: 750, opacity: 0.5 },
            { tag: "at the end", y: 800, opacity: 0 }
        ]
    }

    function test_opacity(data) {
        const overlay = createTemporaryObject(overlayComponent, this, { showHint: true })
        overlay.flickable.contentY = data.y
        const hint = findChild(overlay, "moreBelowHint")
        verify(hint.visible)
        compare(hint.height, 250)
        tryCompare(hint, "opacity", data.opacity, 10000)
    }

    function test_switchedOff() {
        const overlay = createTemporaryObject(overlayComponent, this, { showHint: false })
        verify(!findChild(overlay, "moreBelowHint").visible)
    }

    function test_listThatFits() {
        const overlay = createTemporaryObject(overlayComponent, this, { showHint: true })
        overlay.flickable.contentHeight = 200
        verify(!findChild(overlay, "moreBelowHint").visible)
    }
}
