import QtQuick
import QtTest
import Mosswick

TestCase {
    name: "SnackBars"
    when: windowShown
    // A TestCase is invisible by default; the components under test need a visible parent.
    visible: true
    width: 900
    height: 300

    SnackBarOverlay { id: overlay; anchors.fill: parent }

    function cleanup() {
        NotificationCenter.clear()
    }

    function bannerFor(id) {
        return findChild(overlay, "banner" + id)
    }

    function test_kinds_data() {
        return [
            { tag: "error", show: () => NotificationCenter.showSnackBarError("Installation failed: x"), text: "Installation failed: x", color: "#804a94" },
            { tag: "warning", show: () => NotificationCenter.showSnackBarWarning(), text: "You are offline. Please connect to the internet to use Tallowmere.", color: "#947a4a" },
            { tag: "info", show: () => NotificationCenter.showSnackBarInfo("Installation was cancelled"), text: "Installation was cancelled", color: "#4a6480" }
        ]
    }

    // Markup from a server or a user shows as the characters it is made of: as wide as the same
    // text laid out plain, no bold, no image fetched.
    Component { id: plainReference; Text { textFormat: Text.PlainText } }
    function verifyShownAsTyped(item, text) {
        compare(item.text, text)
        compare(item.textFormat, Text.PlainText)
        const reference = createTemporaryObject(plainReference, this, { text: text, font: item.font })
        compare(item.implicitWidth, reference.implicitWidth)
    }

    // Archive entry names reach the banners inside error texts.
    function test_markupInAMessageShowsAsText() {
        const text = "Error installing: cannot write <b>x</b><img src=\"a.png\">/f.txt"
        const banner = bannerFor(NotificationCenter.showSnackBarError(text))
        verifyShownAsTyped(findChild(banner, "messageText"), text)
    }

    function test_kinds(data) {
        const id = data.show()
        const banner = bannerFor(id)
        verify(banner)
        compare(banner.message, data.text)
        compare(findChild(banner, "messageText").text, data.text)
        verify(Qt.colorEqual(banner.bannerColor, data.color))
        compare(banner.Accessible.name, data.text)
    }

    function test_removedAbruptlyAfterFourSeconds() {
        const id = NotificationCenter.showSnackBarInfo("untouched")
        verify(bannerFor(id))
        wait(3700)
        verify(NotificationCenter.contains(id), "still shown before four seconds")
        verify(!bannerFor(id).closing, "no slide-out before the removal")
        tryVerify(() => !NotificationCenter.contains(id), 800)
        compare(bannerFor(id), null)
    }

    function test_userCloseAtOneSecond() {
        const id = NotificationCenter.showSnackBarError("closed early")
        wait(1000)
        const banner = bannerFor(id)
        mouseClick(findChild(banner, "closeButton"))
        verify(banner.closing)
        verify(NotificationCenter.contains(id), "the slide-out plays first")
        tryVerify(() => !NotificationCenter.contains(id), 900)
        // The four-second removal later finds nothing to do and nothing else goes away.
        const other = NotificationCenter.showSnackBarInfo("later")
        wait(3200)
        verify(NotificationCenter.contains(other))
    }

    function test_threeStackedLastOnTop() {
        const first = NotificationCenter.showSnackBarError("first")
        wait(300)
        const second = NotificationCenter.showSnackBarWarning()
        wait(300)
        const third = NotificationCenter.showSnackBarInfo("third")
        compare(NotificationCenter.count, 3)
        const banners = [bannerFor(first), bannerFor(second), bannerFor(third)]
        for (const banner of banners) {
            compare(banner.x, banners[0].x)
            compare(banner.y, banners[0].y)
        }
        verify(banners[2].z > banners[1].z && banners[1].z > banners[0].z)
        // Each goes 4 s after its own start.
        tryVerify(() => !NotificationCenter.contains(first), 4000)
        verify(NotificationCenter.contains(second) && NotificationCenter.contains(third))
        tryVerify(() => !NotificationCenter.contains(second), 600)
        verify(NotificationCenter.contains(third))
        tryVerify(() => !NotificationCenter.contains(third), 600)
        compare(NotificationCenter.count, 0)
    }
}
