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
}
