import QtQuick
import Mosswick

// The application root: the login screen or the home screen, chosen from the session and the
// stored token on creation and again on every published session status.
Item {
    id: root

    ScreenChooser {
        id: controller
        onScreenChanged: screen.follow()
        onSessionEnded: notice => NotificationCenter.showSnackBarInfo(notice)
    }

    Loader {
        id: screen
        anchors.fill: parent

        function follow() {
            switch (controller.screen) {
            case ScreenChooser.Home:
                // By address: each screen is compiled when it is first chosen, so a start that
                // shows the login screen does not load the home screen, and the other way round.
                setSource(AppNavigator.homeScreen, { "name": controller.displayName })
                break
            case ScreenChooser.Login:
                setSource(AppNavigator.loginScreen)
                break
            default:
                sourceComponent = loadingScreen
            }
        }
        Component.onCompleted: follow()
        onLoaded: if (StartupFrames.tracing) root.traceWhenComplete(item)
    }

    // Start-up diagnostics: the login screen is complete when loaded, the home screen once its
    // catalogue has given it cards.
    function traceWhenComplete(page) {
        if (controller.screen === ScreenChooser.Login) {
            StartupFrames.screenComplete("login screen")
        } else if (controller.screen === ScreenChooser.Home) {
            if (!page.model || !page.model.plugins || !page.model.packs)
                return
            const lists = [page.model.plugins, page.model.packs]
            const check = () => {
                const cards = lists[0].count + lists[1].count
                if (cards > 0)
                    StartupFrames.screenComplete("home screen with " + cards + " cards")
            }
            // Both lists are replaced in one go: count them together, after both.
            lists.forEach(list => list.replaced.connect(() => Qt.callLater(check)))
            check()
        }
    }

    Component {
        id: loadingScreen
        Rectangle {
            color: Theme.background
            Loading {
                anchors.centerIn: parent
            }
        }
    }
}
