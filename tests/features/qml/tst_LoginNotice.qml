import QtQuick
import QtTest
import Mosswick

// The login screen tells why a session ended: the server ended it, or the account was deactivated.
TestCase {
    name: "LoginNotice"
    when: windowShown
    visible: true
    width: 900
    height: 710

    Component { id: loginComponent; LoginPage {} }

    function cleanup() {
        NotificationCenter.clear()
    }

    function test_notice_data() {
        return [
            { tag: "session ended", deactivated: false, message: "Your session has ended. Please log in again." },
            { tag: "deactivated", deactivated: true, message: "Your account has been deactivated" }
        ]
    }

    function test_notice(data) {
        NotificationCenter.clear()
        const page = createTemporaryObject(loginComponent, this,
                                           { deactivated: data.deactivated, message: data.message, width: 900, height: 710 })
        verify(page)
        tryCompare(NotificationCenter, "count", 1)
        compare(NotificationCenter.data(NotificationCenter.index(0, 0), NotificationCenter.MessageRole), data.message)
        // Once: a later frame of the same screen says nothing more.
        page.Window.window.update()
        waitForRendering(page)
        compare(NotificationCenter.count, 1)
    }
}
