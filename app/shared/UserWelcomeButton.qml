import QtQuick
import QtQuick.Templates as T
import Mosswick

// The footer's user button: "Hey" and the name, opening the menu with Account, Tutorial and Logout.
T.AbstractButton {
    id: root

    property string userName
    readonly property real nameWidth: UserNameMetrics.calculateUsernameWidth(userName)
    readonly property alias menu: menu
    signal accountRequested()
    signal logoutRequested()
    signal tutorialRequested()
    signal checkForUpdatesRequested()

    // Signals the request that belongs to a menu entry.
    function choose(option) {
        switch (option) {
        case UserMenuOption.MyAccount:
            accountRequested()
            break
        case UserMenuOption.Logout:
            logoutRequested()
            break
        case UserMenuOption.Tutorial:
            tutorialRequested()
            break
        case UserMenuOption.CheckForUpdates:
            checkForUpdatesRequested()
            break
        }
    }

    width: 84 + nameWidth + 4 + 22
    height: 40
    hoverEnabled: true
    // Tab reaches it (a click does not take the focus); Space presses it, and so does Return.
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: "Hey " + userName
    Accessible.onPressAction: clicked()

    background: Rectangle {
        radius: 8
        color: root.hovered || root.down ? Qt.lighter(Theme.surface, 1.25) : Theme.surface
    }

    contentItem: Row {
        Text {
            width: 84
            height: root.height
            rightPadding: 2
            text: "Hey "
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 11
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            objectName: "nameText"
            width: root.nameWidth
            height: root.height
            text: root.userName
            textFormat: Text.PlainText
            color: Theme.accent
            font: UserNameMetrics.nameFont
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        Item { width: 4; height: 1 }
        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            sourceSize: Qt.size(44, 44)
            source: "qrc:/qt/qml/Mosswick/shared/icons/person-accent.svg"
        }
    }

    onClicked: menu.open()

    FocusRing {}

    UserMenu {
        id: menu
        // Opened from the keyboard: closing it (Escape) gives the focus back to this button.
        property bool focusBack: false
        // Rises above the footer: as high as its entries.
        y: -height - 8
        onChosen: option => root.choose(option)
        onAboutToShow: focusBack = root.activeFocus
        onClosed: if (focusBack) root.forceActiveFocus(Qt.TabFocusReason)
    }
}
