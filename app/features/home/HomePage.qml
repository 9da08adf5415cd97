import QtQuick
import Mosswick

// The signed-in user's screen: plugins above, packs below, the footer with its actions. Follows
// the session status: offline shows the offline view, a deactivated account is signed out.
Rectangle {
    id: root

    property string name
    property alias model: home
    property alias pluginSection: pluginSection
    property alias packsSection: packsSection
    property alias packsOverlay: packsOverlay
    property alias pluginsOverlay: pluginsOverlay
    property alias snackBar: snackBar

    color: Theme.background
    Accessible.role: Accessible.Pane
    Accessible.name: "Home"

    HomePageModel {
        id: home
        name: root.name
        context: root
        onSnackBar: text => snackBar.show(text)
    }

    // The section whose search Ctrl+F opens: the one holding the keyboard focus, else the first
    // one whose header the window shows.
    function sectionInView() {
        for (let item = root.Window.activeFocusItem; item; item = item.parent) {
            if (item === pluginSection || item === packsSection)
                return item
        }
        const top = pluginSection.mapToItem(null, 0, 0).y
        return top + 40 > 0 && top < root.Window.height ? pluginSection : packsSection
    }

    Shortcut {
        objectName: "findShortcut"
        sequence: StandardKey.Find
        enabled: normalView.visible
        onActivated: root.sectionInView().focusSearch()
    }
    Shortcut {
        objectName: "refreshShortcut"
        sequence: "F5"
        enabled: normalView.visible
        onActivated: home.onRefresh()
    }

    // A broken status stream: its error, and the ways on (a reload, a sign-out); the next status
    // brings the normal view back.
    Column {
        objectName: "streamErrorView"
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 16
        visible: home.streamError !== ""

        Text {
            objectName: "streamErrorText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Error: " + home.streamError
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12

            PrimaryButton {
                objectName: "streamErrorRefreshButton"
                width: 120
                height: 35
                text: "Refresh"
                onClicked: home.onRefresh()
            }

            PrimaryButton {
                objectName: "streamErrorLogoutButton"
                width: 120
                height: 35
                text: "Logout"
                backgroundColor: Theme.surface
                labelColor: "white"
                onClicked: home.onLogoutTap()
            }
        }
    }

    OfflineView {
        objectName: "offlineView"
        anchors.fill: parent
        visible: home.streamError === "" && home.status === "offline"
        name: root.name
        onLogoutRequested: home.onLogoutTap()
        onMyAccountRequested: home.onApiAccountTap()
        onRetryRequested: home.onRetryTap()
    }

    Item {
        id: normalView
        objectName: "normalView"
        anchors.fill: parent
        visible: home.streamError === "" && home.status !== "offline"

        UpdateDialogListener {
            id: updates
            controller: home.selfUpdateController
            backgroundColor: Theme.background
            accentColor: Theme.accent
        }

        // One share for the plugins, two for the packs. The plugins get up to their header and
        // three cards (80 high, 8 apart, in a frame of 10), as long as one whole row of packs, its
        // buttons included, still shows below them; never less than their share.
        readonly property real sectionsHeight: Math.max(0, height - footer.height - 3 * 10)
        readonly property real pluginMinimum: 75 + 2 * 10 + 3 * 80 + 2 * 8
        readonly property real packsMinimum: 75 + 2 * 10 + packsSection.grid.cellHeight
        readonly property real pluginHeight: Math.min(sectionsHeight, Math.max(sectionsHeight / 3,
                                                                               Math.min(pluginMinimum, sectionsHeight - packsMinimum)))

        SectionWithOverlay {
            id: pluginsOverlay
            objectName: "pluginsOverlay"
            anchors.top: parent.top
            anchors.topMargin: 10
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            height: normalView.pluginHeight
            flickable: pluginSection.list
            showHint: false

            PluginSection {
                id: pluginSection
                anchors.fill: parent
                plugins: home.plugins
                loadState: home.loadState
                fadeIn: !home.showsStoredCatalogue
                onRetryRequested: home.onRefresh()
            }
        }

        SectionWithOverlay {
            id: packsOverlay
            objectName: "packsOverlay"
            anchors.top: pluginsOverlay.bottom
            anchors.topMargin: 10
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            height: normalView.sectionsHeight - normalView.pluginHeight
            flickable: packsSection.grid
            showHint: true
            hintHeight: 250

            PacksSection {
                id: packsSection
                anchors.fill: parent
                packs: home.packs
                loadState: home.loadState
                fadeIn: !home.showsStoredCatalogue
                onRetryRequested: home.onRefresh()
            }
        }

        Footer {
            id: footer
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            userName: root.name
            onRefreshRequested: home.onRefresh()
            onAccountRequested: home.onMyAccountTap()
            onLogoutRequested: home.onLogoutTap()
            onTutorialRequested: home.onTutorialTap()
            onGetMoreRequested: home.onGetMoreTap()
            onCheckForUpdatesRequested: updates.checkNow()
        }
    }

    PlainSnackBar {
        id: snackBar
        objectName: "plainSnackBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
