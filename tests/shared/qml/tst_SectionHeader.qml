import QtQuick
import QtTest
import Mosswick

TestCase {
    name: "SectionHeader"
    when: windowShown
    // A TestCase is invisible by default; the components under test need a visible parent.
    visible: true
    width: 860
    height: 100

    Component { id: headerComponent; SectionHeader { width: 820; title: "Plugins" } }

    function test_reportsEveryText() {
        const seen = []
        const header = createTemporaryObject(headerComponent, this)
        header.searchEdited.connect(text => seen.push(text))
        compare(header.height, 75)
        const field = findChild(header, "searchField")
        compare(field.placeholderText, " Search")
        mouseClick(field)
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_B)
        keyClick(Qt.Key_C)
        compare(seen, ["a", "ab", "abc"])
        keyClick(Qt.Key_Backspace)
        keyClick(Qt.Key_Backspace)
        keyClick(Qt.Key_Backspace)
        compare(seen, ["a", "ab", "abc", "ab", "a", ""])
    }

    function test_withoutActionTypingIsHarmless() {
        const header = createTemporaryObject(headerComponent, this)
        const field = findChild(header, "searchField")
        mouseClick(field)
        keyClick(Qt.Key_X)
        compare(field.text, "x")
    }

    // Escape empties the search (and reports it); a second Escape in the empty field is left to
    // others.
    function test_escapeClearsTheSearch() {
        const seen = []
        const header = createTemporaryObject(headerComponent, this)
        header.searchEdited.connect(text => seen.push(text))
        const field = findChild(header, "searchField")
        header.focusSearch()
        verify(field.activeFocus)
        keyClick(Qt.Key_G)
        keyClick(Qt.Key_Escape)
        compare(field.text, "")
        compare(seen, ["g", ""])
        verify(field.activeFocus)
    }

    // The update count and "Update all" show only when there is something to update; both header
    // actions work from the keyboard, in Tab order before the search.
    function test_updatesAndInstalledViewFromTheKeyboard() {
        const header = createTemporaryObject(headerComponent, this)
        const count = findChild(header, "updateCountText")
        const updateAll = findChild(header, "updateAllButton")
        const installed = findChild(header, "installedToggle")
        verify(!count.visible)
        verify(!updateAll.visible)
        header.updateCount = 3
        verify(count.visible)
        compare(count.text, "Updates (3)")
        verify(updateAll.visible)
        compare(updateAll.Accessible.name, "Update all plugins")
        let updates = 0
        const toggles = []
        header.updateAllClicked.connect(() => ++updates)
        header.installedToggled.connect(on => { toggles.push(on); header.installedOnly = on })
        updateAll.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        compare(updates, 1)
        keyClick(Qt.Key_Tab)
        verify(installed.activeFocus)
        compare(installed.Accessible.name, "Show installed plugins only")
        keyClick(Qt.Key_Space)
        compare(toggles, [true])
        verify(installed.Accessible.checked)
        keyClick(Qt.Key_Space)
        compare(toggles, [true, false])
        keyClick(Qt.Key_Tab)
        verify(findChild(header, "searchField").activeFocus)
        // While a run is going the button says so and takes no press.
        header.updatingAll = true
        compare(updateAll.text, "Updating…")
        verify(!updateAll.enabled)
    }
}
