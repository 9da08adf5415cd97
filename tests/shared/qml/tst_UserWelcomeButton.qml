import QtQuick
import QtTest
import Mosswick

TestCase {
    name: "UserWelcomeButton"
    when: windowShown
    // A TestCase is invisible by default; the components under test need a visible parent.
    visible: true
    width: 500
    height: 400

    Component { id: buttonComponent; UserWelcomeButton { x: 20; y: 330 } }

    function test_width_data() {
        return [
            { tag: "empty name", name: "", nameWidth: 0, width: 110 },
            { tag: "over-long name", name: "Bartholomew Maximilian Featherstonehaugh-Wolfeschlegel", nameWidth: 200, width: 310 }
        ]
    }

    function test_width(data) {
        const button = createTemporaryObject(buttonComponent, this, { userName: data.name })
        compare(button.nameWidth, data.nameWidth)
        compare(button.width, data.width)
    }

    function test_shortNameHugsTheName() {
        const button = createTemporaryObject(buttonComponent, this, { userName: "Ana" })
        const w = UserNameMetrics.calculateUsernameWidth("Ana")
        verify(w > 5 && w < 60, "measured " + w)
        compare(button.width, 84 + w + 4 + 22)
        verify(!findChild(button, "nameText").truncated)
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

    function test_markupInANameShowsAsText() {
        const name = "<h1>Ann</h1><img src=\"x.png\">"
        const button = createTemporaryObject(buttonComponent, this, { userName: name })
        verifyShownAsTyped(findChild(button, "nameText"), name)
    }

    function test_longNameIsCut() {
        const button = createTemporaryObject(buttonComponent, this, { userName: "Bartholomew Maximilian Featherstonehaugh-Wolfeschlegel" })
        verify(findChild(button, "nameText").truncated)
    }

    function test_choose_data() {
        return [
            { tag: "myAccount", option: UserMenuOption.MyAccount, call: "account" },
            { tag: "logout", option: UserMenuOption.Logout, call: "logout" },
            { tag: "tutorial", option: UserMenuOption.Tutorial, call: "tutorial" }
        ]
    }

    function test_choose(data) {
        const calls = []
        const button = createTemporaryObject(buttonComponent, this, { userName: "Ana" })
        button.accountRequested.connect(() => calls.push("account"))
        button.logoutRequested.connect(() => calls.push("logout"))
        button.tutorialRequested.connect(() => calls.push("tutorial"))
        button.choose(data.option)
        compare(calls, [data.call])
    }

    function test_entryButtonRunsActionOnceAndMenuStays() {
        const calls = []
        const button = createTemporaryObject(buttonComponent, this, { userName: "Ana" })
        button.tutorialRequested.connect(() => calls.push("tutorial"))
        mouseClick(button)
        tryCompare(button.menu, "opened", true)
        const entry = findChild(button.menu.contentItem, "tutorialEntry") || button.menu.itemAt(2)
        compare(entry.label, "Tutorial")
        const inner = entry.contentItem.children[1]
        mouseClick(inner)
        compare(calls, ["tutorial"])
        verify(button.menu.visible, "a press on the entry's button leaves the menu open")
    }

    function test_missingActionsDoNothing() {
        const button = createTemporaryObject(buttonComponent, this, { userName: "Ana" })
        button.choose(UserMenuOption.Logout)
        verify(true)
    }
}
