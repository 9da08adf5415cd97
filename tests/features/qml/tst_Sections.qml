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
        section.filterPlugins("GRADE")
        compare(section.list.count, 1)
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
}
