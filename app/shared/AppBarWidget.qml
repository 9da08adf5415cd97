import QtQuick
import QtQuick.Controls.Basic
import Mosswick

// The top bar of the offline home view: logo and name, the user's greeting menu, notifications
// and sign-out.
Rectangle {
    id: root

    property string userName
    // The screen handles these: sign-out through the session service, the account page.
    signal logoutRequested()
    signal myAccountRequested()

    height: 64
    width: parent ? parent.width : 900
    color: Theme.background
    Accessible.role: Accessible.ToolBar
    Accessible.name: "Top bar"

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Image {
            height: 40
            width: 40
            source: "qrc:/qt/qml/Mosswick/assets/images/logo.png"
            Accessible.role: Accessible.Graphic
            Accessible.name: "Logo"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.StyledText
            text: "<b>Tallow</b>ford"
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 20
            Accessible.role: Accessible.StaticText
            Accessible.name: "Tallowford"
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        AppBarUserDropdown {
            objectName: "userDropdown"
            userName: root.userName
            entries: ["My Account", "Logout"]
            onChosen: index => index === 0 ? root.myAccountRequested() : root.logoutRequested()
        }
        IconButton {
            id: bell
            objectName: "notificationsButton"
            anchors.verticalCenter: parent.verticalCenter
            iconSize: 24
            source: "qrc:/qt/qml/Mosswick/shared/icons/bell-white.svg"
            accessibleName: "Notifications"
            onClicked: notifications.open()

            Menu {
                id: notifications
                // Opened from the keyboard: closing it (Escape) gives the focus back to the bell.
                property bool focusBack: false
                onAboutToShow: focusBack = bell.activeFocus
                onClosed: if (focusBack) bell.forceActiveFocus(Qt.TabFocusReason)
                y: bell.height
                background: Rectangle { implicitWidth: 200; radius: 8; color: Theme.panel }
                MenuItem {
                    id: nothingNew
                    text: "No new notifications"
                    Accessible.role: Accessible.MenuItem
                    Accessible.name: text
                    focusPolicy: Qt.TabFocus
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    contentItem: Text {
                        text: parent.text
                        textFormat: Text.PlainText
                        color: "white"
                        font.family: Theme.buttonFontFamily
                        font.pixelSize: 13
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Item {
                        FocusRing { target: nothingNew; targetRadius: 0; x: 2; y: 2; width: parent.width - 4; height: parent.height - 4 }
                    }
                }
            }
        }
        IconButton {
            objectName: "signOutButton"
            anchors.verticalCenter: parent.verticalCenter
            iconSize: 24
            source: "qrc:/qt/qml/Mosswick/shared/icons/logout-white.svg"
            accessibleName: "Sign out"
            onClicked: root.logoutRequested()
        }
    }
}
