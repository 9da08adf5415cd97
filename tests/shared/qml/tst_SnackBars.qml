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

    // Banners live for a shortened lifetime here (four seconds in the application), still longer
    // than the slide-in and the slide-out together.
    readonly property int lifetime: 1200
    property int usualLifetime: 0

    // Runs as long as a banner shown when it started: its end is where that banner's timed
    // removal falls.
    Timer { id: lifetimeClock; repeat: false }
    SignalSpy { id: lifetimeEnded; target: lifetimeClock; signalName: "triggered" }
    function startLifetimeClock() {
        lifetimeEnded.clear()
        lifetimeClock.interval = NotificationCenter.lifetime
        lifetimeClock.restart()
    }

    function initTestCase() {
        usualLifetime = NotificationCenter.lifetime
        NotificationCenter.lifetime = lifetime
    }
    function cleanupTestCase() {
        NotificationCenter.lifetime = usualLifetime
    }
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

    function test_removedAbruptlyAtTheEndOfItsLifetime() {
        const id = NotificationCenter.showSnackBarInfo("untouched")
        const banner = bannerFor(id)
        verify(banner)
        let slid = false
        banner.closingChanged.connect(() => { slid = true })
        tryVerify(() => !NotificationCenter.contains(id), 2 * lifetime)
        verify(!slid, "no slide-out before the removal")
        compare(bannerFor(id), null)
    }

    function test_userClose() {
        const id = NotificationCenter.showSnackBarError("closed early")
        startLifetimeClock()
        const banner = bannerFor(id)
        const closeButton = findChild(banner, "closeButton")
        // Clickable once the slide-in has ended.
        const panel = findChild(banner, "bannerPanel")
        tryVerify(() => panel.transform[0].y === 0, 2000)
        mouseClick(closeButton)
        verify(banner.closing)
        verify(NotificationCenter.contains(id), "the slide-out plays first")
        tryVerify(() => !NotificationCenter.contains(id), 900)
        // The timed removal of the closed banner later finds nothing to do and nothing else goes.
        const other = NotificationCenter.showSnackBarInfo("later")
        tryCompare(lifetimeEnded, "count", 1, 2 * lifetime)
        verify(NotificationCenter.contains(other))
    }

    function test_threeStackedLastOnTop() {
        // The starts are spaced (there is nothing to wait for but time) so that each banner's own
        // lifetime can be told from the others'.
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
        // Each goes at the end of its own lifetime.
        tryVerify(() => !NotificationCenter.contains(first), 2 * lifetime)
        verify(NotificationCenter.contains(second) && NotificationCenter.contains(third))
        tryVerify(() => !NotificationCenter.contains(second), 600)
        verify(NotificationCenter.contains(third))
        tryVerify(() => !NotificationCenter.contains(third), 600)
        compare(NotificationCenter.count, 0)
    }

    // Before the overlay in the focus chain's order once it wraps: Tab from here reaches a banner.
    Item { id: focusStart; width: 10; height: 10; activeFocusOnTab: true }
    SignalSpy { id: actions; target: NotificationCenter; signalName: "actionTriggered" }

    function showUndoBanner(lifetime, takesFocus) {
        return NotificationCenter.showSnackBarAction("Pack uninstalled", NotificationCenter.infoColor, "Undo",
                                                     lifetime, takesFocus || false)
    }

    // The action button is reached with Tab, pressed with Return, Enter or Space, and named for
    // assistive technology; a press tells the centre once and leaves the banner to its owner.
    function test_actionFromTheKeyboard_data() {
        return [
            { tag: "Return", key: Qt.Key_Return },
            { tag: "Enter", key: Qt.Key_Enter },
            { tag: "Space", key: Qt.Key_Space }
        ]
    }
    function test_actionFromTheKeyboard(data) {
        actions.clear()
        const id = showUndoBanner(0)
        const button = findChild(bannerFor(id), "actionButton")
        verify(button.visible)
        compare(button.Accessible.name, "Undo")
        compare(button.Accessible.role, Accessible.Button)
        focusStart.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Tab)
        verify(button.activeFocus)
        keyClick(data.key)
        compare(actions.count, 1)
        compare(actions.signalArguments[0][0], id)
        verify(NotificationCenter.contains(id))
    }

    // A banner without an action shows no button, and its id starts nothing.
    function test_plainBannerHasNoAction() {
        actions.clear()
        const id = NotificationCenter.showSnackBarInfo("No new version available")
        verify(!findChild(bannerFor(id), "actionButton").visible)
        compare(NotificationCenter.latestActionBanner, 0)
        NotificationCenter.triggerAction(id)
        compare(actions.count, 0)
    }

    // Asked for from the keyboard, the button has the focus as the banner shows; the standard
    // undo keys press the newest one's action from anywhere.
    function test_focusAndUndoKeys() {
        actions.clear()
        const first = showUndoBanner(0)
        const second = showUndoBanner(0, true)
        compare(NotificationCenter.latestActionBanner, second)
        verify(findChild(bannerFor(second), "actionButton").activeFocus)
        focusStart.forceActiveFocus()
        keySequence(StandardKey.Undo)
        compare(actions.count, 1)
        compare(actions.signalArguments[0][0], second)
        // A closing banner offers its action no more.
        NotificationCenter.close(second)
        compare(NotificationCenter.latestActionBanner, first)
        NotificationCenter.triggerAction(second)
        compare(actions.count, 1)
    }

    // An action banner lives for its own time, not the usual lifetime.
    function test_actionBannerLivesItsOwnTime() {
        const action = showUndoBanner(lifetime * 2)
        const plain = NotificationCenter.showSnackBarInfo("plain")
        findChild(bannerFor(action), "actionButton").forceActiveFocus()
        tryVerify(() => !NotificationCenter.contains(plain), lifetime * 3)
        verify(NotificationCenter.contains(action))
        tryVerify(() => !NotificationCenter.contains(action), lifetime * 4)
    }
}
