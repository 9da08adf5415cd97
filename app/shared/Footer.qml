import QtQuick
import Mosswick

// The bar at the bottom of the login and home screens: the product logo and, for a signed-in
// user, "Get more", "Refresh" and the user button, whose presses it signals.
GradientBackground {
    id: root

    // Without a name (undefined) only the logo shows; an empty name still shows the buttons.
    property var userName
    readonly property bool hasUser: userName !== undefined && userName !== null
    signal refreshRequested()
    signal getMoreRequested()
    signal accountRequested()
    signal logoutRequested()
    signal tutorialRequested()
    signal checkForUpdatesRequested()

    withoutGradient: true
    height: 83
    width: parent ? parent.width : 900
    Accessible.role: Accessible.StatusBar
    Accessible.name: "Footer"

    Row {
        id: logo
        objectName: "logoGroup"
        anchors.left: parent.left
        anchors.leftMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        NumberAnimation on opacity { from: 0; to: 1; duration: 1000 }

        Rectangle {
            width: 40
            height: 40
            radius: 10
            color: Theme.accent

            Image {
                anchors.centerIn: parent
                width: 28
                height: 28
                source: "qrc:/qt/qml/Mosswick/assets/images/Mosswick-logo.png"
                Accessible.role: Accessible.Graphic
                Accessible.name: "Mosswick logo"
            }
        }

        Row {
            anchors.verticalCenter: parent.verticalCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: "MOSSWICK"

            Text {
                text: "MOSS"
                color: "white"
                font.family: Theme.logoFontFamily
                font.pixelSize: 20
                font.weight: Font.Bold
            }
            Text {
                text: "WICK"
                color: "white"
                font.family: Theme.logoFontFamily
                font.pixelSize: 20
                font.weight: Font.Normal
            }
        }
    }

    // By address: the user button's menu brings Qt Quick Controls with it, which the login
    // screen (no user) should not have to load before its first frame.
    Loader {
        objectName: "userGroup"
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        active: root.hasUser
        source: "FooterUserGroup.qml"
        onLoaded: item.footer = root
    }
}
