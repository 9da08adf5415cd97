import QtQuick
import Mosswick

// Shown while the session is offline: the top bar and, in the middle, the cloud-off sign.
Rectangle {
    id: root

    property string name
    signal logoutRequested()
    signal myAccountRequested()
    signal retryRequested()

    color: Theme.background
    Accessible.role: Accessible.Pane
    Accessible.name: "Offline"

    AppBarWidget {
        id: bar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        userName: root.name
        onLogoutRequested: root.logoutRequested()
        onMyAccountRequested: root.myAccountRequested()
    }

    Column {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: bar.height / 2
        spacing: 16

        // A cloud with a line struck through it.
        Image {
            objectName: "cloudOffIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 72
            // Drawn at its size on the screen, however dense the screen's pixels.
            sourceSize: Qt.size(96, 72)
            source: "qrc:/qt/qml/Mosswick/shared/icons/cloud-off-grey.svg"
            Accessible.role: Accessible.Graphic
            Accessible.name: "Offline"
        }

        Text {
            objectName: "offlineText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "You are currently offline"
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 18
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        // The session checks again by itself; Retry checks now.
        Text {
            objectName: "reconnectingText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Reconnecting…"
            color: "white"
            opacity: 0.7
            font.family: Theme.fontFamily
            font.pixelSize: 14
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        PrimaryButton {
            objectName: "offlineRetryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 35
            text: "Retry"
            onClicked: root.retryRequested()
        }
    }
}
