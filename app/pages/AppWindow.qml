import QtQuick
import Mosswick
import "../features/auth" as Auth

// The application's window: the shell whose navigator starts with the root and then follows the
// services' requests to replace the screen.
MainWindow {
    id: window

    Navigator {
        id: navigator
        anchors.fill: parent
        Component.onCompleted: replace(rootScreen)
    }

    Component {
        id: rootScreen
        MyApp {}
    }
    // By address, not as components: a component here would have the engine load the whole home
    // screen (and the controls it imports) before the first frame.
    readonly property url loginScreen: Qt.resolvedUrl("../features/auth/LoginPage.qml")
    readonly property url homeScreen: Qt.resolvedUrl("../features/home/HomePage.qml")

    Auth.WarningDialog {
        id: warning
    }

    Connections {
        target: AppNavigator
        function onLoginRequested(deactivated, message) {
            navigator.replace(loginScreen, { "deactivated": deactivated, "message": message })
        }
        function onHomeRequested(name) {
            navigator.replace(homeScreen, { "name": name })
        }
        function onErrorDialogRequested(code) {
            warning.code = code
            warning.open()
        }
    }
}
