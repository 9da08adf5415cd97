import QtQuick
import QtTest
import Mosswick

// Keyboard use: Tab reaches each control in reading order, Return and Space press it, Escape
// closes what is open, and the ring shows where the focus is.
TestCase {
    id: test
    name: "Keyboard"
    when: windowShown
    visible: true
    width: 900
    height: 700

    property int presses: 0
    function press() { ++presses }

    Component { id: primary; PrimaryButton { text: "Get more"; onClicked: test.press() } }
    Component { id: secondary; SecondaryButton { text: "Refresh"; onClicked: test.press() } }
    Component { id: icon; IconButton { accessibleName: "Sign out"; onClicked: test.press() } }
    Component { id: windowButton; WindowButton { kind: "minimize"; onClicked: test.press() } }
    Component {
        id: login
        LoginCTA { onLogInRequested: test.press(); onCreateAccountRequested: test.press() }
    }
    Component {
        id: footer
        Footer {
            y: 600
            userName: "Ann"
            onRefreshRequested: test.press()
            onGetMoreRequested: test.press()
        }
    }
    Component {
        id: userButton
        UserWelcomeButton { x: 20; y: 600; userName: "Ann"; onAccountRequested: test.press() }
    }
    Component {
        id: dropdown
        AppBarUserDropdown { x: 20; y: 20; userName: "Ann"; entries: ["My Account"]; onChosen: test.press() }
    }
    // A card's control takes the focus like any button, then Tab goes on past it.
    Component {
        id: card
        Row {
            InstallRemoveButton { objectName: "control" }
            PrimaryButton { objectName: "after"; text: "After"; onClicked: test.press() }
        }
    }
    Component { id: warning; WarningDialog { code: "E1" } }
    Component {
        id: prompt
        UpdatePrompt {
            controller: QtObject {
                property int state: SelfUpdateController.UpdateAvailable
                property string newVersion: "2.0.0"
                property string releaseNotes: "Faster."
                property real progress: 0
                property string errorText: ""
                function dismiss() { test.press() }
                function startUpdate() { test.press() }
            }
        }
    }

    // Each control with what it takes to reach it: the number of Tabs from nothing focused, and
    // how to tell that it was pressed when it opens something instead of calling an action.
    function test_tabReachesAndKeysPress_data() {
        const controls = [
            { tag: "PrimaryButton", component: primary, target: "", tabs: 1 },
            { tag: "SecondaryButton", component: secondary, target: "", tabs: 1 },
            { tag: "IconButton", component: icon, target: "", tabs: 1 },
            { tag: "WindowButton", component: windowButton, target: "", tabs: 1 },
            { tag: "Log in with browser", component: login, target: "logInButton", tabs: 1 },
            { tag: "Create One", component: login, target: "createOneLink", tabs: 2 },
            { tag: "footer Get more", component: footer, target: "getMoreButton", tabs: 1 },
            { tag: "footer Refresh", component: footer, target: "refreshButton", tabs: 2 },
            { tag: "footer user button", component: footer, target: "userButton", tabs: 3, opens: true },
            { tag: "UserWelcomeButton", component: userButton, target: "", tabs: 1, opens: true },
            { tag: "AppBarUserDropdown", component: dropdown, target: "", tabs: 1, opens: true },
            { tag: "install control, then past it", component: card, target: "after", tabs: 2 }
        ]
        const rows = []
        for (const control of controls) {
            for (const key of [Qt.Key_Return, Qt.Key_Space]) {
                const row = Object.assign({}, control)
                row.tag = control.tag + (key === Qt.Key_Return ? ", Return" : ", Space")
                row.key = key
                rows.push(row)
            }
        }
        return rows
    }

    function test_tabReachesAndKeysPress(data) {
        presses = 0
        const item = createTemporaryObject(data.component, test)
        const target = data.target ? findChild(item, data.target) : item
        verify(target, "no " + data.target)
        test.forceActiveFocus()
        for (let i = 0; i < data.tabs; ++i)
            keyClick(Qt.Key_Tab)
        verify(target.activeFocus, "Tab did not reach " + data.tag)
        const ring = findRing(target)
        verify(ring && ring.visible, "no focus ring on " + data.tag)
        keyClick(data.key)
        if (data.opens) {
            tryVerify(() => target.menu.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !target.menu.visible)
            // The focus goes back to the button that opened the menu.
            tryVerify(() => target.activeFocus, 1000, "the focus did not return to " + data.tag)
            verify(findRing(target).visible)
        } else {
            compare(presses, 1)
        }
    }

    function findRing(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.border && child.border.color !== undefined && child.z === 100)
                return child
        }
        return null
    }

    function test_userMenuEntriesByKeyboard() {
        presses = 0
        const button = createTemporaryObject(userButton, test)
        test.forceActiveFocus()
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Return)
        tryVerify(() => button.menu.opened)
        keyClick(Qt.Key_Tab)
        const account = findChild(button.menu, "accountEntry")
        tryVerify(() => account.activeFocus)
        keyClick(Qt.Key_Return)
        compare(presses, 1)
        tryVerify(() => !button.menu.visible)
    }

    function test_escapeClosesDialogs_data() {
        return [
            { tag: "warning dialog", component: warning, first: "Close", last: "Understood" },
            { tag: "update prompt", component: prompt, first: "Later", last: "Update now" }
        ]
    }

    function test_escapeClosesDialogs(data) {
        presses = 0
        const dialog = createTemporaryObject(data.component, test)
        dialog.open()
        tryVerify(() => dialog.opened)
        const window = test.Window.window
        keyClick(Qt.Key_Tab)
        tryVerify(() => window.activeFocusItem !== null && window.activeFocusItem.Accessible.name === data.first)
        keyClick(Qt.Key_Tab)
        tryVerify(() => window.activeFocusItem.Accessible.name === data.last)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !dialog.visible)
    }
    // The install control is reached by Tab and pressed from the keyboard.
    function test_installControlTakesTheFocus() {
        const item = createTemporaryObject(card, test)
        const install = findChild(item, "installFace")
        test.forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(install.activeFocus, "Tab did not reach Install")
        verify(findRing(install).visible)
    }

    // The window's screen comes before its title bar in the Tab order: the first Tab lands on the
    // screen's first control (on the login screen, "Log in with browser"), the window buttons last.
    Component {
        id: mainWindow
        MainWindow {
            PrimaryButton { objectName: "firstOnScreen"; text: "Log in with browser" }
        }
    }
    function test_screenBeforeTitleBar() {
        const window = createTemporaryObject(mainWindow, test)
        tryVerify(() => window.visible)
        const first = window.contentItem.nextItemInFocusChain(true)
        compare(first.objectName, "firstOnScreen")
        const last = window.contentItem.nextItemInFocusChain(false)
        compare(last.objectName, "closeButton")
    }

    // Icon-only buttons have a name for screen readers and show it as a label under the pointer.
    Component {
        id: iconButtons
        Row {
            IconButton { objectName: "trash"; source: "qrc:/qt/qml/Mosswick/assets/icon-png/icons8-trash-128.png"; accessibleName: "Uninstall" }
            WindowButton { objectName: "close"; kind: "close" }
        }
    }
    function test_iconButtonsShowTheirName_data() {
        return [
            { tag: "trash", target: "trash", name: "Uninstall" },
            { tag: "window close", target: "close", name: "Close" }
        ]
    }
    function test_iconButtonsShowTheirName(data) {
        const row = createTemporaryObject(iconButtons, test, { x: 200, y: 200 })
        const button = findChild(row, data.target)
        compare(button.Accessible.name, data.name)
        compare(button.toolTipText, data.name)
        mouseMove(button, button.width / 2, button.height / 2)
        tryVerify(() => button.toolTipShown, 3000)
        mouseMove(test, 0, 0)
        tryVerify(() => !button.toolTipShown)
        // From the keyboard it shows at once.
        button.forceActiveFocus(Qt.TabFocusReason)
        verify(button.toolTipShown)
    }

    // After "Log in with browser" the box says that sign-in goes on in the browser, offers to open
    // it again and a way back; the keyboard focus follows each change.
    function test_loginWaitsForTheBrowser() {
        let backs = 0
        presses = 0
        const box = createTemporaryObject(login, test)
        box.backRequested.connect(() => ++backs)
        const logIn = findChild(box, "logInButton")
        test.forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(logIn.activeFocus)
        keyClick(Qt.Key_Return)
        compare(presses, 1)
        box.waitingForBrowser = true
        verify(!findChild(box, "startFace").visible)
        verify(findChild(box, "waitingFace").visible)
        const again = findChild(box, "openBrowserAgainButton")
        compare(again.text, "Open the browser again")
        verify(again.activeFocus)
        keyClick(Qt.Key_Space)
        compare(presses, 2)
        keyClick(Qt.Key_Tab)
        const back = findChild(box, "backLink")
        verify(back.activeFocus)
        keyClick(Qt.Key_Return)
        compare(backs, 1)
        box.waitingForBrowser = false
        verify(findChild(box, "startFace").visible)
        verify(logIn.activeFocus)
    }

    // The warning's panel is as tall as its text and button: nothing lies over the screen bare.
    function test_warningDialogHasAPanel() {
        const dialog = createTemporaryObject(warning, test)
        dialog.open()
        tryVerify(() => dialog.opened)
        verify(dialog.contentItem.implicitHeight > 100)
        compare(dialog.height, dialog.contentItem.implicitHeight + dialog.topPadding + dialog.bottomPadding)
        compare(dialog.background.height, dialog.height)
    }
}
