import QtQuick
import QtTest
import Mosswick

TestCase {
    name: "ItemDetails"
    when: windowShown
    visible: true
    width: 860
    height: 600

    Component { id: registryComponent; InstallControllerRegistry {} }
    Component {
        id: packCard
        PackItem { width: 286; height: 233; version: "2.0"; linkDownload: ""; bannerImage: "" }
    }
    Component {
        id: pluginCard
        PluginItem { width: 800; version: "3.1"; linkDownload: "" }
    }

    function detail(card, name) {
        return findChild(card.details.contentItem, name)
    }

    // Every control of the panel tells a screen reader what it is.
    function verifyNamedControls(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.activeFocusOnTab && child.visible)
                verify(child.Accessible.name !== "", "unnamed control " + child)
            verifyNamedControls(child)
        }
    }

    // An installed pack: Return on the card opens its details, which say what it is, how big,
    // which version moves to which and where it lies; "Open folder" opens that folder, and
    // Escape closes the panel and gives the focus back to the card.
    function test_installedPackByKeyboard() {
        fixtures.keepOpenedUrls()
        const folder = fixtures.recordInstalled("pack", 41, ["Forty One/luts/warm.cube", "Forty One/read me.txt"], "1.0")
        const registry = createTemporaryObject(registryComponent, this)
        const controller = registry.controllerFor(ItemKind.Pack, 41, "2.0", "", "", 125829120)
        const card = createTemporaryObject(packCard, this, { itemId: 41, title: "Forty One", controller: controller,
                                                             imageDesc: "Warm film looks for evening scenes" })
        tryCompare(controller, "state", InstallRemoveController.Installed)
        tryCompare(controller, "installedFolder", folder)
        tryCompare(controller, "installedVersion", "1.0")

        card.forceActiveFocus(Qt.TabFocusReason)
        verify(card.activeFocus)
        keyClick(Qt.Key_Return)
        verify(card.details !== null)
        tryCompare(card.details, "opened", true)
        compare(detail(card, "detailsTitle").text, "Forty One")
        compare(detail(card, "detailsDescription").text, "Warm film looks for evening scenes")
        verify(detail(card, "detailsDescription").visible)
        compare(detail(card, "detailsSize").text, "120.0 MB")
        compare(detail(card, "detailsVersion").text, "1.0 → 2.0")
        compare(detail(card, "detailsFolder").text, folder)
        verify(detail(card, "detailsFolder").visible)
        const open = detail(card, "openFolderButton")
        verify(open.visible)
        verifyNamedControls(card.details.contentItem)
        // The focus is in the panel, on its Close button.
        verify(detail(card, "detailsCloseButton").activeFocus)

        // Open folder is the control before Close, and opens the folder through the URL opener.
        keyClick(Qt.Key_Backtab)
        verify(open.activeFocus)
        keyClick(Qt.Key_Return)
        tryVerify(() => fixtures.openedUrls().length === 1)
        compare(fixtures.openedUrls()[0], fixtures.fileUrl(folder))

        keyClick(Qt.Key_Escape)
        tryCompare(card, "details", null)
        verify(card.activeFocus)
    }

    // A plugin that is not installed, of unknown size: opened by a click on the card, it shows
    // the catalogue version alone and no folder; "Close" closes it.
    function test_notInstalledPluginByClick() {
        const registry = createTemporaryObject(registryComponent, this)
        const controller = registry.controllerFor(ItemKind.Plugin, 42, "3.1", "")
        const card = createTemporaryObject(pluginCard, this, { itemId: 42, title: "Colour Match", controller: controller })
        tryCompare(controller, "state", InstallRemoveController.NotInstalled)
        mouseClick(findChild(card, "titleText"))
        verify(card.details !== null)
        tryCompare(card.details, "opened", true)
        compare(detail(card, "detailsTitle").text, "Colour Match")
        verify(!detail(card, "detailsDescription").visible)
        compare(detail(card, "detailsSize").text, "Unknown")
        compare(detail(card, "detailsVersion").text, "3.1")
        verify(!detail(card, "detailsFolder").visible)
        verify(!detail(card, "openFolderButton").visible)
        verifyNamedControls(card.details.contentItem)
        keyClick(Qt.Key_Return) // on Close
        tryCompare(card, "details", null)
        verify(card.activeFocus)
        // The card's own button still installs rather than opening the panel.
        compare(findChild(card, "installFace").text, "Install")
    }
}
