import QtQuick
import QtTest
import Mosswick

// The offline view says the session is reconnecting and offers Retry, reachable from the keyboard.
TestCase {
    name: "OfflineView"
    when: windowShown
    visible: true
    width: 900
    height: 600

    Component {
        id: viewComponent
        OfflineView {
            width: 900
            height: 600
            name: "Ann"
        }
    }

    SignalSpy {
        id: retries
        signalName: "retryRequested"
    }

    function test_retry() {
        const view = createTemporaryObject(viewComponent, this)
        retries.target = view
        retries.clear()
        const reconnecting = findChild(view, "reconnectingText")
        verify(reconnecting.visible)
        compare(reconnecting.text, "Reconnecting…")
        const retry = findChild(view, "offlineRetryButton")
        verify(retry.visible)
        compare(retry.Accessible.name, "Retry")
        verify(retry.activeFocusOnTab)
        mouseClick(retry)
        compare(retries.count, 1)
        retry.forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(retries.count, 2)
    }
}
