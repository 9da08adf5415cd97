import QtQuick
import Mosswick
import "../install_control" as Install

// One plugin: the "Pr" tile, its title and version, and its install control at the right end.
Rectangle {
    id: root

    required property var itemId
    required property string title
    required property string version
    required property string linkDownload
    // The item's install controller, kept by the home screen beyond this card.
    required property InstallRemoveController controller

    height: 80
    radius: 10
    color: Theme.surface
    Accessible.role: Accessible.ListItem
    Accessible.name: title

    // The card's completion actions: the card has nothing of its own to change, so a redraw is all.
    function handleInstallComplete() { if (root) root.update() }
    function handleUninstallComplete() { if (root) root.update() }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 15
        anchors.verticalCenter: parent.verticalCenter
        spacing: 15

        Rectangle {
            width: 50
            height: 50
            radius: 8
            color: Theme.accent
            Accessible.role: Accessible.Graphic
            Accessible.name: "Premiere Pro plugin"
            Text {
                anchors.centerIn: parent
                text: "Pr"
                color: "black"
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Font.Bold
            }
        }

        Text {
            objectName: "titleText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.DemiBold
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            objectName: "versionText"
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 10
            text: "V " + root.version
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.DemiBold
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Install.InstallRemoveButton {
        objectName: "installControl"
        anchors.right: parent.right
        anchors.rightMargin: 15
        anchors.verticalCenter: parent.verticalCenter
        width: 300
        controller: root.controller
        onInstallComplete: root.handleInstallComplete()
        onUninstallComplete: root.handleUninstallComplete()
    }
}
