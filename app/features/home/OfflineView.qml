import QtQuick
import Mosswick
import "../../shared" as Shared

// Shown while the session is offline: the top bar and, in the middle, the cloud-off sign.
Rectangle {
    id: root

    property string name
    property var logoutAction
    property var myAccountAction

    color: Theme.background
    Accessible.role: Accessible.Pane
    Accessible.name: "Offline"

    Shared.AppBarWidget {
        id: bar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        userName: root.name
        logoutAction: root.logoutAction
        myAccountAction: root.myAccountAction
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
    }
}
