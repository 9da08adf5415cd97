import QtQuick
import Mosswick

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
    // The sign-in warning is made on its first request: it needs the Controls templates, which
    // the first frame can do without.
    property var warning: null

    function showWarning(code) {
        if (warning === null) {
            const component = Qt.createComponent(AppNavigator.warningDialog)
            if (component.status !== Component.Ready) {
                console.warn("The warning dialog could not be made: " + component.errorString())
                return
            }
            warning = component.createObject(window)
        }
        warning.code = code
        warning.open()
    }

    Connections {
        target: AppNavigator
        // The screens by address, not as components: a component here would have the engine load
        // the whole home screen (and the controls it imports) before the first frame.
        function onLoginRequested(deactivated, message) {
            navigator.replace(AppNavigator.loginScreen, { "deactivated": deactivated, "message": message })
        }
        function onHomeRequested(name) {
            navigator.replace(AppNavigator.homeScreen, { "name": name })
        }
        function onErrorDialogRequested(code) {
            window.showWarning(code)
        }
    }
}
