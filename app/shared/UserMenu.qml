import QtQuick
import QtQuick.Controls.Basic
import Mosswick

// The user button's menu. A press on an entry's button runs the action and leaves the menu open;
// a click on the entry's margin closes the menu (the menu does that) and runs the same action.
// Either way chosen() is emitted once per click.
Menu {
    id: menu

    signal chosen(int option)

    padding: 6
    background: Rectangle {
        implicitWidth: 212
        radius: 10
        color: Theme.panel
        border.color: Theme.surface
    }

    UserMenuEntry {
        objectName: "accountEntry"
        option: UserMenuOption.MyAccount
        label: "Account"
        onButtonPressed: option => menu.chosen(option)
        onTriggered: menu.chosen(option)
    }
    UserMenuEntry {}
    UserMenuEntry {
        objectName: "tutorialEntry"
        option: UserMenuOption.Tutorial
        label: "Tutorial"
        onButtonPressed: option => menu.chosen(option)
        onTriggered: menu.chosen(option)
    }
    UserMenuEntry {}
    UserMenuEntry {
        objectName: "checkForUpdatesEntry"
        option: UserMenuOption.CheckForUpdates
        label: "Check for updates"
        onButtonPressed: option => menu.chosen(option)
        onTriggered: menu.chosen(option)
    }
    UserMenuEntry {}
    UserMenuEntry {
        objectName: "logoutEntry"
        option: UserMenuOption.Logout
        label: "Logout"
        onButtonPressed: option => menu.chosen(option)
        onTriggered: menu.chosen(option)
    }
}
