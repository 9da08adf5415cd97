import QtQuick
import QtTest
import Mosswick

TestCase {
    name: "LoadingButton"
    when: windowShown
    // A TestCase is invisible by default; the components under test need a visible parent.
    visible: true
    width: 400
    height: 100

    Component { id: buttonComponent; LoadingButton {} }

    function test_percentText_data() {
        return [
            { tag: "nothing yet", progress: 0, text: "0.0 %" },
            { tag: "rounded to one decimal", progress: 0.4567, text: "45.7 %" },
            { tag: "complete", progress: 1.0, text: "100.0 %" },
            { tag: "below zero is clamped", progress: -0.2, text: "0.0 %" },
            { tag: "above one is clamped", progress: 1.7, text: "100.0 %" }
        ]
    }

    function test_percentText(data) {
        const button = createTemporaryObject(buttonComponent, this, { progress: data.progress, downloading: true })
        compare(findChild(button, "percentText").text, data.text)
        compare(button.width, 290)
        compare(button.height, 35)
    }

    function test_crossCancelsAndBarTakesClicks() {
        let cancels = 0
        const button = createTemporaryObject(buttonComponent, this, { progress: 0.5, downloading: true })
        button.cancelClicked.connect(() => cancels++)
        mouseClick(button, 40, button.height / 2)
        compare(cancels, 0, "a click on the bar does not cancel")
        const cross = findChild(button, "cancelButton")
        mouseClick(cross)
        compare(cancels, 1)
    }

    function test_crossFadesWhenDownloadingEnds() {
        const button = createTemporaryObject(buttonComponent, this, { progress: 0.5, downloading: true })
        const cross = findChild(button, "cancelButton")
        compare(cross.opacity, 1)
        button.downloading = false
        tryCompare(cross, "opacity", 0, 1000)
        verify(!cross.enabled)
    }

    // At 100.0 % the fill covers the whole bar at once, whatever steps came before.
    function test_completeFillsTheBar() {
        const button = createTemporaryObject(buttonComponent, this, { progress: 0, downloading: true })
        const fill = findChild(button, "progressFill")
        button.progress = 0.3
        button.progress = 0.6
        button.progress = 1.0
        compare(fill.width, button.width)
    }

    // The cross sits on a dark disc, so it shows on the pale accent and the green fill alike.
    function test_crossHasADarkGround() {
        const button = createTemporaryObject(buttonComponent, this, { progress: 0.5, downloading: true })
        const cross = findChild(button, "cancelButton")
        verify(cross.backgroundColor.a > 0.5)
        verify(cross.backgroundColor.hslLightness < 0.2)
    }
}
