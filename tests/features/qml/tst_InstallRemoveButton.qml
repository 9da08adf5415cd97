import QtQuick
import QtTest
import Mosswick

TestCase {
    name: "InstallRemoveButton"
    when: windowShown
    visible: true
    width: 400
    height: 100

    Component { id: buttonComponent; InstallRemoveButton {} }
    Component { id: registryComponent; InstallControllerRegistry {} }

    // A button showing the controller that a registry (the home screen's, in the product) keeps.
    function makeButton(registry, id, kind, link) {
        return createTemporaryObject(buttonComponent, this,
            { controller: registry.controllerFor(kind, id, "1.0", link || "") })
    }

    function test_installFace_data() {
        return [
            { tag: "plugin", kind: ItemKind.Plugin, width: 145 },
            { tag: "pack", kind: ItemKind.Pack, width: 290 }
        ]
    }

    function test_installFace(data) {
        const registry = createTemporaryObject(registryComponent, this)
        const button = makeButton(registry, 900, data.kind)
        tryCompare(button, "installState", InstallRemoveController.NotInstalled)
        const install = findChild(button, "installFace")
        compare(install.width, data.width)
        compare(install.height, 35)
        compare(install.text, "Install")
        // Keyboard users reach it like any other button.
        verify(install.activeFocusOnTab)
        verify(!findChild(button, "failureMark").visible)
        verify(!findChild(button, "progressFace").visible)
    }

    // Until the server's catalogue has given the item its link, a press (mouse or keyboard)
    // starts nothing; the face stays as it is.
    function test_storedCatalogueTakesNoPress() {
        NotificationCenter.clear()
        const registry = createTemporaryObject(registryComponent, this)
        const button = makeButton(registry, 902, ItemKind.Pack, "")
        button.controller.awaitingCatalogue = true
        tryCompare(button, "installState", InstallRemoveController.NotInstalled)
        const install = findChild(button, "installFace")
        mouseClick(install)
        install.forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(button.installState, InstallRemoveController.NotInstalled)
        verify(!findChild(button, "progressFace").visible)
        verify(!button.controller.hasCancelToken)
        compare(NotificationCenter.count, 0)
        // The server's values arrive: the same press now installs.
        button.controller.linkDownload = "http://127.0.0.1:9/nothing.zip"
        button.controller.awaitingCatalogue = false
        verify(statesDuring(button, () => mouseClick(install)).includes(InstallRemoveController.Installing))
        tryCompare(button, "installState", InstallRemoveController.NotInstalled, 10000)
        NotificationCenter.clear()
    }

    function test_failedDownloadReturnsToInstallFace() {
        NotificationCenter.clear()
        const registry = createTemporaryObject(registryComponent, this)
        const button = makeButton(registry, 901, ItemKind.Pack, "http://127.0.0.1:9/nothing.zip")
        tryCompare(button, "installState", InstallRemoveController.NotInstalled)
        verify(statesDuring(button, () => mouseClick(findChild(button, "installFace")))
               .includes(InstallRemoveController.Installing))
        const progress = findChild(button, "progressFace")
        verify(progress.visible)
        compare(progress.width, 290)
        tryCompare(button, "installState", InstallRemoveController.NotInstalled, 10000)
        tryCompare(NotificationCenter, "count", 1, 10000)
        const message = NotificationCenter.data(NotificationCenter.index(0, 0), NotificationCenter.MessageRole)
        verify(message.startsWith("Installation failed: "), message)
        // The banner goes; the card keeps a mark with the reason and offers to try again.
        const mark = findChild(button, "failureMark")
        verify(mark.visible)
        compare(mark.Accessible.name, message)
        const retry = findChild(button, "installFace")
        compare(retry.text, "Retry")
        // Both fit in the control's width.
        verify(mark.width + retry.width <= 290, (mark.width + retry.width) + " wider than the control")
        // The next attempt clears it until it ends.
        const markShown = []
        mark.visibleChanged.connect(() => markShown.push(mark.visible))
        verify(statesDuring(button, () => mouseClick(retry)).includes(InstallRemoveController.Installing))
        verify(markShown.includes(false), "the mark stayed while the attempt ran")
        tryCompare(NotificationCenter, "count", 2, 10000)
        tryVerify(() => mark.visible)
    }

    // The states the control went through while `press` ran. A refused connection can end an
    // attempt while the press is still being delivered, so the state after it proves nothing.
    function statesDuring(button, press) {
        const states = []
        const record = () => states.push(button.installState)
        button.installStateChanged.connect(record)
        press()
        button.installStateChanged.disconnect(record)
        return states
    }

    // Pressing Install from the keyboard keeps the focus in the card while its face changes:
    // after the attempt it is on "Retry".
    function test_focusFollowsTheFace() {
        NotificationCenter.clear()
        const registry = createTemporaryObject(registryComponent, this)
        const button = makeButton(registry, 904, ItemKind.Plugin, "http://127.0.0.1:9/nothing.zip")
        tryCompare(button, "installState", InstallRemoveController.NotInstalled)
        verify(button.focusControl(false))
        const install = findChild(button, "installFace")
        verify(install.activeFocus)
        verify(statesDuring(button, () => keyClick(Qt.Key_Space)).includes(InstallRemoveController.Installing))
        verify(button.activeFocus, "the focus left the card")
        tryCompare(NotificationCenter, "count", 1, 10000)
        tryCompare(install, "text", "Retry")
        tryVerify(() => install.activeFocus)
    }

    function test_cancelShowsInstallFaceAtOnce() {
        const registry = createTemporaryObject(registryComponent, this)
        const button = makeButton(registry, 902, ItemKind.Plugin, "http://127.0.0.1:9/nothing.zip")
        tryCompare(button, "installState", InstallRemoveController.NotInstalled)
        let reported = []
        button.progress.connect(v => reported.push(v))
        button.controller.handleDownload()
        compare(button.installState, InstallRemoveController.Installing)
        button.controller.handleCancel()
        compare(button.installState, InstallRemoveController.NotInstalled)
        compare(reported[reported.length - 1], 0)
        verify(button.controller.isCancelled)
        tryVerify(() => !button.controller.isCancelled, 10000)
    }

    // The button is only a view: destroying it leaves the controller and its download alone,
    // and a new button for the same item shows the running download.
    function test_buttonGoneDownloadGoesOn() {
        const registry = createTemporaryObject(registryComponent, this)
        const first = makeButton(registry, 903, ItemKind.Pack, "http://127.0.0.1:9/nothing.zip")
        tryCompare(first, "installState", InstallRemoveController.NotInstalled)
        const controller = first.controller
        const notices = NotificationCenter.count
        controller.handleDownload()
        compare(first.installState, InstallRemoveController.Installing)
        first.destroy()
        compare(controller.state, InstallRemoveController.Installing)
        const second = makeButton(registry, 903, ItemKind.Pack, "http://127.0.0.1:9/nothing.zip")
        compare(second.controller, controller)
        compare(second.installState, InstallRemoveController.Installing)
        verify(findChild(second, "progressFace").visible)
        controller.handleCancel()
        compare(second.installState, InstallRemoveController.NotInstalled)
        // The attempt's end is still reported once, after the first button has gone.
        tryCompare(NotificationCenter, "count", notices + 1, 10000)
    }

    function test_noControllerShowsInstall() {
        const button = createTemporaryObject(buttonComponent, this)
        compare(button.installState, InstallRemoveController.NotInstalled)
        compare(button.kind, ItemKind.None)
    }

    Component { id: overlayComponent; SnackBarOverlay {} }

    // A pack uninstall from the keyboard: the card shows Install at once, the banner's "Undo"
    // takes the focus, and Return or Space on it brings the pack back, with the focus on the card.
    function test_packUninstallUndoneFromTheKeyboard_data() {
        return [
            { tag: "Return", key: Qt.Key_Return, id: 910 },
            { tag: "Space", key: Qt.Key_Space, id: 911 }
        ]
    }
    function test_packUninstallUndoneFromTheKeyboard(data) {
        NotificationCenter.clear()
        const folder = "KeyboardPack" + data.id
        fixtures.installPack(data.id, folder)
        const overlay = createTemporaryObject(overlayComponent, this, { width: 400, height: 300 })
        const registry = createTemporaryObject(registryComponent, this)
        const button = makeButton(registry, data.id, ItemKind.Pack)
        tryCompare(button, "installState", InstallRemoveController.Installed)
        tryVerify(() => findChild(button, "uninstallButton") !== null)
        // The screen has read the record, which names the pack by its folder.
        tryVerify(() => registry.recordRevision > 0)
        const trash = findChild(button, "uninstallButton")
        trash.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        tryCompare(button, "installState", InstallRemoveController.NotInstalled)
        verify(!fixtures.packFileExists(folder))
        verify(!fixtures.isRecorded("pack", data.id))
        verify(button.controller.canUndo)
        tryVerify(() => NotificationCenter.latestActionBanner !== 0)
        const id = NotificationCenter.latestActionBanner
        // No catalogue names this pack: it goes by the folder it was installed in.
        compare(NotificationCenter.data(NotificationCenter.index(NotificationCenter.count - 1, 0),
                                        NotificationCenter.MessageRole), "Uninstalled " + folder)
        const undo = findChild(findChild(overlay, "banner" + id), "actionButton")
        compare(undo.Accessible.name, "Undo")
        compare(undo.Accessible.role, Accessible.Button)
        tryVerify(() => undo.activeFocus)

        keyClick(data.key)
        tryCompare(button, "installState", InstallRemoveController.Installed)
        verify(fixtures.packFileExists(folder))
        verify(fixtures.isRecorded("pack", data.id))
        verify(!button.controller.canUndo)
        tryVerify(() => !NotificationCenter.contains(id))
        tryVerify(() => button.activeFocus)
    }

    // Nobody takes it back: the banner goes at the end of the (shortened) window, the pack is
    // gone for good, and the keyboard focus that was on "Undo" comes back to the card.
    function test_undoBannerGoesWithTheWindow() {
        NotificationCenter.clear()
        fixtures.installPack(912, "LeftPack")
        createTemporaryObject(overlayComponent, this, { width: 400, height: 300 })
        const registry = createTemporaryObject(registryComponent, this)
        const button = makeButton(registry, 912, ItemKind.Pack)
        fixtures.setUndoWindow(button.controller, 300)
        tryCompare(button, "installState", InstallRemoveController.Installed)
        tryVerify(() => findChild(button, "uninstallButton") !== null)
        findChild(button, "uninstallButton").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        tryVerify(() => NotificationCenter.latestActionBanner !== 0)
        const id = NotificationCenter.latestActionBanner
        tryVerify(() => !button.controller.canUndo)
        tryVerify(() => !NotificationCenter.contains(id))
        compare(button.installState, InstallRemoveController.NotInstalled)
        tryVerify(() => findChild(button, "installFace").activeFocus)
        verify(!fixtures.packFileExists("LeftPack"))
        verify(!fixtures.isRecorded("pack", 912))
    }

    // A plugin uninstall asks first. Escape, or Return on "Cancel" (where the focus starts),
    // changes nothing and gives the focus back; "Uninstall" removes it.
    function test_pluginUninstallAsksFirst_data() {
        return [
            { tag: "Escape", id: 920, keys: [Qt.Key_Escape], uninstalled: false },
            { tag: "Cancel", id: 921, keys: [Qt.Key_Return], uninstalled: false },
            { tag: "Uninstall", id: 922, keys: [Qt.Key_Tab, Qt.Key_Return], uninstalled: true }
        ]
    }
    function test_pluginUninstallAsksFirst(data) {
        NotificationCenter.clear()
        // Nothing that the helper would have to remove: the uninstall ends without a prompt.
        fixtures.record("plugin", data.id, ["/nowhere/plugin-" + data.id + "/a.js"])
        const registry = createTemporaryObject(registryComponent, this)
        const button = makeButton(registry, data.id, ItemKind.Plugin)
        tryCompare(button, "installState", InstallRemoveController.Installed)
        tryVerify(() => findChild(button, "uninstallButton") !== null)
        const uninstall = findChild(button, "uninstallButton")
        uninstall.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        const dialog = button.uninstallQuestion
        verify(dialog)
        tryCompare(dialog, "opened", true)
        compare(dialog.question, "Uninstall this plugin?")
        compare(dialog.contentItem.Accessible.name, "Uninstall this plugin?")
        verify(findChild(dialog.contentItem, "consentNote").text.indexOf("administrator") >= 0)
        const cancel = findChild(dialog.contentItem, "cancelUninstallButton")
        tryVerify(() => cancel.activeFocus)
        compare(cancel.Accessible.name, "Cancel")
        compare(findChild(dialog.contentItem, "confirmUninstallButton").Accessible.name, "Uninstall")
        compare(button.installState, InstallRemoveController.Installed)

        for (const key of data.keys)
            keyClick(key)
        tryCompare(dialog, "visible", false)
        if (data.uninstalled) {
            tryCompare(button, "installState", InstallRemoveController.NotInstalled)
            verify(!fixtures.isRecorded("plugin", data.id))
            // No undo for plugins.
            compare(NotificationCenter.latestActionBanner, 0)
        } else {
            compare(button.installState, InstallRemoveController.Installed)
            verify(fixtures.isRecorded("plugin", data.id))
            tryVerify(() => uninstall.activeFocus)
        }
    }
}
