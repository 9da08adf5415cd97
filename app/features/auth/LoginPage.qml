import QtQuick
import Mosswick

// What a user without a valid session sees. While it is shown it listens for the browser's
// return link; an accepted link replaces it with the home screen.
Rectangle {
    id: page

    property string message: ""
    property bool deactivated: false

    color: Theme.background
    Accessible.role: Accessible.Pane
    Accessible.name: "Login"

    LoginPageModel {
        id: model
        screen: page
    }

    // The window's own title bar stands above every screen.
    LoginSection {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        // A window shrunk to a small work area lays out as the smallest window and scrolls.
        height: Math.max(page.Window.height > 0 ? page.Window.height : page.height, FramelessWindow.minimumHeight) - 152
        waitingForBrowser: model.waitingForBrowser
        onLogInRequested: model.logInWithBrowser()
        onCreateAccountRequested: model.createAccount()
        onBackRequested: model.backToStart()
    }

    Footer {
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
    }

    // A forced sign-out's message (a deactivated account, a session the server ended), once,
    // after the first frame of this screen.
    Component.onCompleted: {
        if (message.length === 0)
            return
        const window = page.Window.window
        if (window === null) {
            Qt.callLater(() => NotificationCenter.showSnackBarInfo(page.message))
            return
        }
        const showOnce = () => {
            window.frameSwapped.disconnect(showOnce)
            NotificationCenter.showSnackBarInfo(page.message)
        }
        window.frameSwapped.connect(showOnce)
    }
}
