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

    function test_installFace_data() {
        return [
            { tag: "plugin", type: "plugin", width: 145 },
            { tag: "pack", type: "pack", width: 290 }
        ]
    }

    function test_installFace(data) {
        const button = createTemporaryObject(buttonComponent, this, { itemId: 900, version: "1.0", type: data.type })
        tryCompare(button, "face", "install")
        const install = findChild(button, "installFace")
        compare(install.width, data.width)
        compare(install.height, 35)
        compare(install.text, "Install")
        compare(install.focusPolicy, Qt.NoFocus)
        verify(!findChild(button, "progressFace").visible)
    }

    function test_failedDownloadReturnsToInstallFace() {
        NotificationCenter.clear()
        const button = createTemporaryObject(buttonComponent, this,
            { itemId: 901, version: "1.0", type: "pack", linkDownload: "http://127.0.0.1:9/nothing.zip" })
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
        const button = createTemporaryObject(buttonComponent, this,
            { itemId: 902, version: "1.0", type: "plugin", linkDownload: "http://127.0.0.1:9/nothing.zip" })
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
}
