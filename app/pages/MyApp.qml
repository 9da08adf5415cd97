import QtQuick
import Mosswick
import "../shared" as Shared
import "../features/auth" as Auth
import "../features/home" as Home

// The application root: the login screen or the home screen, chosen from the session and the
// stored token on creation and again on every published session status.
Item {
    id: root

    MyAppController {
        id: controller
    }

    Loader {
        anchors.fill: parent
        sourceComponent: {
            switch (controller.screen) {
            case MyAppController.Home:
                return homeScreen
            case MyAppController.Login:
                return loginScreen
            default:
                return loadingScreen
            }
        }
    }

    Component {
        id: loadingScreen
        Rectangle {
            color: Theme.background
            Shared.Loading {
                anchors.centerIn: parent
            }
        }
    }
    Component {
        id: loginScreen
        Auth.LoginPage {}
    }
    Component {
        id: homeScreen
        Home.HomePage {
            name: controller.displayName
        }
    }
}
