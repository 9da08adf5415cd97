import QtQuick
import QtTest
import Mosswick

TestCase {
    name: "Footer"
    when: windowShown
    // A TestCase is invisible by default; the components under test need a visible parent.
    visible: true
    width: 900
    height: 400

    Component { id: footerComponent; Footer { y: 300; width: 900 } }

    function test_rightGroup_data() {
        return [
            { tag: "no user (login screen)", props: {}, buttons: false },
            { tag: "empty name", props: { userName: "" }, buttons: true },
            { tag: "a name", props: { userName: "Mira" }, buttons: true }
        ]
    }

    function test_rightGroup(data) {
        const footer = createTemporaryObject(footerComponent, this, data.props)
        compare(footer.height, 83)
        verify(findChild(footer, "logoGroup").visible)
        const group = findChild(footer, "userGroup")
        compare(group.item !== null, data.buttons)
        if (data.buttons) {
            compare(findChild(group.item, "getMoreButton").text, "Get more")
            compare(findChild(group.item, "refreshButton").text, "Refresh")
            compare(findChild(group.item, "userButton").userName, data.props.userName)
        }
    }

    function test_missingRefreshDoesNothing() {
        const footer = createTemporaryObject(footerComponent, this, { userName: "Mira" })
        const refresh = findChild(footer, "refreshButton")
        compare(refresh.width, 120)
        compare(refresh.height, 40)
        mouseClick(refresh)
        verify(footer.hasUser)
    }

    function test_actionsReachTheirButtons() {
        const calls = []
        const footer = createTemporaryObject(footerComponent, this, { userName: "Mira" })
        footer.refreshRequested.connect(() => calls.push("refresh"))
        footer.getMoreRequested.connect(() => calls.push("getMore"))
        footer.tutorialRequested.connect(() => calls.push("tutorial"))
        mouseClick(findChild(footer, "getMoreButton"))
        mouseClick(findChild(footer, "refreshButton"))
        findChild(footer, "userButton").choose(UserMenuOption.Tutorial)
        compare(calls, ["getMore", "refresh", "tutorial"])
    }
}
