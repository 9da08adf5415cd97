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
        Canvas {
            objectName: "cloudOffIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 72
            Accessible.role: Accessible.Graphic
            Accessible.name: "Offline"
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.fillStyle = "#9E9E9E"
                ctx.beginPath()
                ctx.arc(30, 44, 18, 0, Math.PI * 2)
                ctx.arc(52, 32, 24, 0, Math.PI * 2)
                ctx.arc(72, 46, 16, 0, Math.PI * 2)
                ctx.fill()
                ctx.fillRect(30, 44, 42, 18)
                ctx.strokeStyle = Theme.background
                ctx.lineWidth = 9
                ctx.beginPath()
                ctx.moveTo(14, 6)
                ctx.lineTo(86, 70)
                ctx.stroke()
                ctx.strokeStyle = "#9E9E9E"
                ctx.lineWidth = 5
                ctx.beginPath()
                ctx.moveTo(14, 6)
                ctx.lineTo(86, 70)
                ctx.stroke()
            }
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
