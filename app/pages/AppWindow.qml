import QtQuick
import Mosswick
import "../features/auth" as Auth
import "../features/home" as Home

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
    Component {
        id: loginScreen
        Auth.LoginPage {}
    }
    Component {
        id: homeScreen
        Home.HomePage {}
    }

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
