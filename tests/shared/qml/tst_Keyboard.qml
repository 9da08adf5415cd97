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
    // The card's control never takes the focus: Tab passes it by.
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
            { tag: "past the install control", component: card, target: "after", tabs: 1 }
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
}
