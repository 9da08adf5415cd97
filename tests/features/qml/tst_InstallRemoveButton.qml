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
    function makeButton(registry, id, type, link) {
        return createTemporaryObject(buttonComponent, this,
            { controller: registry.controllerFor(type, id, "1.0", link || "") })
    }

    function test_installFace_data() {
        return [
            { tag: "plugin", type: "plugin", width: 145 },
            { tag: "pack", type: "pack", width: 290 }
        ]
    }

    function test_installFace(data) {
        const registry = createTemporaryObject(registryComponent, this)
        const button = makeButton(registry, 900, data.type)
        tryCompare(button, "face", "install")
        const install = findChild(button, "installFace")
        compare(install.width, data.width)
        compare(install.height, 35)
        compare(install.text, "Install")
        verify(!install.activeFocusOnTab)
        verify(!findChild(button, "progressFace").visible)
    }

    function test_failedDownloadReturnsToInstallFace() {
        NotificationCenter.clear()
        const registry = createTemporaryObject(registryComponent, this)
        const button = makeButton(registry, 901, "pack", "http://127.0.0.1:9/nothing.zip")
        tryCompare(button, "face", "install")
        mouseClick(findChild(button, "installFace"))
        compare(button.face, "progress")
        const progress = findChild(button, "progressFace")
        verify(progress.visible)
        compare(progress.width, 290)
        tryCompare(button, "face", "install", 10000)
        tryCompare(NotificationCenter, "count", 1, 10000)
        const message = NotificationCenter.data(NotificationCenter.index(0, 0), NotificationCenter.MessageRole)
        verify(message.startsWith("Installation failed: "), message)
    }

    function test_cancelShowsInstallFaceAtOnce() {
        const registry = createTemporaryObject(registryComponent, this)
        const button = makeButton(registry, 902, "plugin", "http://127.0.0.1:9/nothing.zip")
        tryCompare(button, "face", "install")
        let reported = []
        button.progress.connect(v => reported.push(v))
        button.controller.handleDownload()
        compare(button.face, "progress")
        button.controller.handleCancel()
        compare(button.face, "install")
        compare(reported[reported.length - 1], 0)
        verify(button.controller.isCancelled)
        tryVerify(() => !button.controller.isCancelled, 2000)
    }

    // The button is only a view: destroying it leaves the controller and its download alone,
    // and a new button for the same item shows the running download.
    function test_buttonGoneDownloadGoesOn() {
        const registry = createTemporaryObject(registryComponent, this)
        const first = makeButton(registry, 903, "pack", "http://127.0.0.1:9/nothing.zip")
        tryCompare(first, "face", "install")
        const controller = first.controller
        const notices = NotificationCenter.count
        controller.handleDownload()
        compare(first.face, "progress")
        first.destroy()
        verify(controller.isDownloading)
        const second = makeButton(registry, 903, "pack", "http://127.0.0.1:9/nothing.zip")
        compare(second.controller, controller)
        compare(second.face, "progress")
        verify(findChild(second, "progressFace").visible)
        controller.handleCancel()
        compare(second.face, "install")
        // The attempt's end is still reported once, after the first button has gone.
        tryCompare(NotificationCenter, "count", notices + 1, 10000)
    }

    function test_noControllerShowsInstall() {
        const button = createTemporaryObject(buttonComponent, this)
        compare(button.face, "install")
        compare(button.type, "")
    }
}
