import QtQuick
import QtTest
import Mosswick

TestCase {
    name: "Sections"
    when: windowShown
    visible: true
    width: 860
    height: 600

    Component { id: pluginSection; PluginSection { width: 860; height: 300 } }
    Component { id: packsSection; PacksSection { width: 860; height: 500 } }

    function test_loadingWhileTheFullListIsEmpty() {
        const section = createTemporaryObject(pluginSection, this, { plugins: fixtures.makeList([]) })
        verify(findChild(section, "loading").visible)
        verify(!section.list.parent.visible)
    }

    function test_emptySectionSaysWhy_data() {
        return [
            { tag: "plugins, failed", component: pluginSection, list: "plugins", state: "failed", text: "Could not load the catalogue.", retry: true },
            { tag: "packs, failed", component: packsSection, list: "packs", state: "failed", text: "Could not load the catalogue.", retry: true },
            { tag: "plugins, nothing", component: pluginSection, list: "plugins", state: "loaded", text: "Nothing here yet.", retry: false },
            { tag: "packs, nothing", component: packsSection, list: "packs", state: "loaded", text: "Nothing here yet.", retry: false }
        ]
    }
    function test_emptySectionSaysWhy(data) {
        let retries = 0
        const properties = { loadState: data.state }
        properties[data.list] = fixtures.makeList([])
        const section = createTemporaryObject(data.component, this, properties)
        section.retryRequested.connect(() => ++retries)
        verify(!findChild(section, "loading").visible)
        const text = findChild(section, "statusText")
        verify(text.visible)
        compare(text.text, data.text)
        const retry = findChild(section, "retryButton")
        compare(retry.visible, data.retry)
        if (data.retry) {
            mouseClick(retry)
            compare(retries, 1)
        }
        // A new load brings the busy indicator back, and cards replace the message.
        section.loadState = "loading"
        verify(findChild(section, "loading").visible)
        verify(!text.visible)
        section.loadState = "loaded"
        fixtures.replace(section[data.list], ["One"])
        verify(!text.visible)
        verify(!findChild(section, "loading").visible)
    }

    function test_searchWithoutMatchesShowsAnEmptyList() {
        const list = fixtures.makeList(["Color Grade", "Film Burn"])
        const section = createTemporaryObject(pluginSection, this, { plugins: list })
        tryCompare(section.list, "count", 2)
        section.filterPlugins("nothing like it")
        compare(section.list.count, 0)
        verify(!findChild(section, "loading").visible)
        // Said in words, with no scroll bar over an empty panel; the search shows as typed.
        const none = findChild(section, "noMatchesText")
        verify(none.visible)
        compare(none.text, "No matches for 'nothing like it'")
        compare(none.textFormat, Text.PlainText)
        verify(!findChild(section, "scrollBar").visible)
        section.filterPlugins("GRADE")
        compare(section.list.count, 1)
        verify(!none.visible)
        verify(findChild(section, "scrollBar").visible)
        section.filterPlugins("")
        compare(section.list.count, 2)
    }

    function test_searchKeepsTheCardsThatStay() {
        const section = createTemporaryObject(pluginSection, this,
                                              { plugins: fixtures.makeList(["Glow One", "Burn", "Glow Two"]) })
        tryCompare(section.list, "count", 3)
        const first = section.list.itemAtIndex(0)
        const last = section.list.itemAtIndex(2)
        section.filterPlugins("glow")
        compare(section.list.count, 2)
        // The same card objects, not new ones: nothing is remade or replayed.
        verify(section.list.itemAtIndex(0) === first)
        verify(section.list.itemAtIndex(1) === last)
        section.filterPlugins("")
        compare(section.list.count, 3)
        verify(section.list.itemAtIndex(0) === first)
    }

    function test_pluginCard() {
        const section = createTemporaryObject(pluginSection, this, { plugins: fixtures.makeList(["Glow"]) })
        tryCompare(section.list, "count", 1)
        const card = section.list.itemAtIndex(0)
        compare(card.height, 80)
        compare(findChild(card, "titleText").text, "Glow")
        compare(findChild(card, "versionText").text, "V 1.0")
        compare(findChild(card, "installControl").kind, ItemKind.Plugin)
    }

    function test_longTitleStopsShortOfTheControl() {
        const longTitle = "Film Burn Transitions With A Title Long Enough To Run Under The Buttons Of The Card"
        const section = createTemporaryObject(pluginSection, this, { plugins: fixtures.makeList([longTitle]) })
        tryCompare(section.list, "count", 1)
        const card = section.list.itemAtIndex(0)
        const title = findChild(card, "titleText")
        const version = findChild(card, "versionText")
        const control = findChild(card, "installControl")
        verify(title.truncated)
        const versionRight = version.mapToItem(card, version.width, 0).x
        verify(versionRight <= control.x, versionRight + " runs into the control at " + control.x)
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

    function test_markupInACardShowsAsText() {
        const title = "<img src=\"http://127.0.0.1:9/track.png\" width=\"300\"><b>Glow</b>"
        const section = createTemporaryObject(pluginSection, this, { plugins: fixtures.makeList([title]) })
        tryCompare(section.list, "count", 1)
        const card = section.list.itemAtIndex(0)
        verifyShownAsTyped(findChild(card, "titleText"), title)
        compare(findChild(card, "versionText").textFormat, Text.PlainText)
    }

    function test_packGridCells() {
        const titles = []
        for (let i = 0; i < 12; ++i)
            titles.push("Pack " + i)
        const section = createTemporaryObject(packsSection, this, { packs: fixtures.makeList(titles) })
        tryCompare(section.grid, "count", 12)
        const grid = section.grid
        compare(grid.cellWidth, Math.floor(grid.width / 3))
        fuzzyCompare(grid.cellWidth / grid.cellHeight, 286 / 233, 0.001)
        const shade = findChild(section, "bottomShade")
        fuzzyCompare(shade.height, section.height * 0.3, 0.5)
        verify(!shade.enabled)
    }

    function test_newListKeepsTheSearchResult() {
        const list = fixtures.makeList(["Glow One", "Burn"])
        const section = createTemporaryObject(packsSection, this, { packs: list })
        section.filterPacks("glow")
        compare(section.grid.count, 1)
        fixtures.replace(list, ["Glow A", "Glow B", "Other"])
        compare(section.grid.count, 1)
        section.filterPacks("glow o")
        compare(section.grid.count, 0)
        section.filterPacks("glow")
        compare(section.grid.count, 2)
    }

    // However long the list, the scroll handle stays big enough to see and to grab.
    function test_scrollHandleHasAMinimum() {
        const titles = []
        for (let i = 0; i < 300; ++i)
            titles.push("Plugin " + i)
        const section = createTemporaryObject(pluginSection, this, { plugins: fixtures.makeList(titles) })
        tryCompare(section.list, "count", 300)
        const bar = findChild(section, "scrollBar")
        verify(bar.contentItem.height >= 24, "handle " + bar.contentItem.height)
    }

    function focusedCard(view) {
        for (let i = 0; i < view.count; ++i) {
            const item = view.itemAtIndex(i)
            const card = item && item.card ? item.card : item
            // The card itself takes the focus too (Return opens its details).
            if (card && (card.activeFocus || card.control.activeFocus))
                return i
        }
        return -1
    }

    // The keyboard moves between a list's cards: Up and Down, and Tab or Shift+Tab past a card's
    // buttons; a card scrolled away is brought into view.
    function test_keysMoveBetweenPluginCards() {
        const titles = []
        for (let i = 0; i < 8; ++i)
            titles.push("Plugin " + i)
        const section = createTemporaryObject(pluginSection, this, { plugins: fixtures.makeList(titles) })
        tryCompare(section.list, "count", 8)
        verify(section.focusCard(0, false))
        compare(focusedCard(section.list), 0)
        verify(findChild(section.list.itemAtIndex(0), "installFace").activeFocus)
        keyClick(Qt.Key_Down)
        compare(focusedCard(section.list), 1)
        // Tab stops at the next card itself (where Return opens its details), then at its buttons.
        keyClick(Qt.Key_Tab)
        compare(focusedCard(section.list), 2)
        verify(section.list.itemAtIndex(2).activeFocus)
        keyClick(Qt.Key_Tab)
        verify(findChild(section.list.itemAtIndex(2), "installFace").activeFocus)
        keyClick(Qt.Key_Backtab)
        verify(section.list.itemAtIndex(2).activeFocus)
        keyClick(Qt.Key_Backtab)
        compare(focusedCard(section.list), 1)
        verify(findChild(section.list.itemAtIndex(1), "installFace").activeFocus)
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Up)
        compare(focusedCard(section.list), 0)
        for (let i = 0; i < 7; ++i)
            keyClick(Qt.Key_Down)
        compare(focusedCard(section.list), 7)
        // In view: the card lies within the list's visible area.
        const card = section.list.itemAtIndex(7)
        verify(card.y >= section.list.contentY - 1)
        verify(card.y + card.height <= section.list.contentY + section.list.height + 1)
        keyClick(Qt.Key_Down)
        compare(focusedCard(section.list), 7)
        verify(!section.focusCard(8, false))
    }

    function test_keysMoveBetweenPackCards_data() {
        return [
            { tag: "Down: the card below", key: Qt.Key_Down, from: 1, to: 4 },
            { tag: "Up: the card above", key: Qt.Key_Up, from: 4, to: 1 },
            { tag: "Right: the next card", key: Qt.Key_Right, from: 1, to: 2 },
            { tag: "Left: the previous card", key: Qt.Key_Left, from: 1, to: 0 },
            { tag: "Up from the top row: stays", key: Qt.Key_Up, from: 2, to: 2 }
        ]
    }
    function test_keysMoveBetweenPackCards(data) {
        const titles = []
        for (let i = 0; i < 12; ++i)
            titles.push("Pack " + i)
        const section = createTemporaryObject(packsSection, this, { packs: fixtures.makeList(titles) })
        tryCompare(section.grid, "count", 12)
        verify(section.focusCard(data.from, false))
        compare(focusedCard(section.grid), data.from)
        keyClick(data.key)
        compare(focusedCard(section.grid), data.to)
    }
}
