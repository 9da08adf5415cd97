import QtQuick
import Mosswick

// One plugin: the "Pr" tile, its title and version, and its install control at the right end.
Rectangle {
    id: root

    required property var itemId
    required property string title
    required property string version
    required property string linkDownload
    // The item's install controller, kept by the home screen beyond this card.
    required property InstallRemoveController controller
    property alias control: control
    // See InstallRemoveButton: the section moves the focus between its cards.
    property var moveFocus: null
    // Installed earlier, no longer in the catalogue: it can only be uninstalled.
    property bool unlisted: false
    signal focusEntered()

    height: 80
    radius: 10
    // Darker than the panel, so the card shows and its "Uninstall" keeps the look of a button.
    color: Theme.background
    Accessible.role: Accessible.ListItem
    Accessible.name: unlisted ? title + ", no longer offered" : title

    // The card takes the focus itself (its buttons keep theirs): Return opens its details, and
    // the arrows move between cards as from its buttons.
    activeFocusOnTab: true
    Accessible.onPressAction: openDetails()
    Keys.onPressed: event => {
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            return
        switch (event.key) {
        case Qt.Key_Return:
        case Qt.Key_Enter:
            event.accepted = true
            openDetails()
            break
        case Qt.Key_Up:
        case Qt.Key_Down:
            event.accepted = true
            if (root.moveFocus)
                root.moveFocus(event.key === Qt.Key_Up ? -1 : 1, false)
            break
        }
    }
    onActiveFocusChanged: if (activeFocus) focusEntered()
    FocusRing { targetRadius: 10 }
    TapHandler {
        onTapped: root.openDetails()
    }

    // Made when asked for: a list makes many cards and few of them are ever looked at closely.
    property ItemDetails details: null
    function openDetails() {
        if (details)
            return
        root.forceActiveFocus(Qt.OtherFocusReason)
        details = detailsPanel.createObject(root, { controller: root.controller, title: root.title,
                                                    description: "", returnFocusTo: root })
        details.closed.connect(() => {
            const closing = details
            details = null
            closing.destroy()
        })
        details.open()
    }
    Component {
        id: detailsPanel
        ItemDetails {}
    }

    // The card's completion actions: the card has nothing of its own to change, so a redraw is all.
    function handleInstallComplete() { if (root) root.update() }
    function handleUninstallComplete() { if (root) root.update() }

    Row {
        id: info
        anchors.left: parent.left
        anchors.leftMargin: 15
        anchors.verticalCenter: parent.verticalCenter
        spacing: 15

        Rectangle {
            id: tile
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
            // A long title is cut short of the version and the control.
            width: Math.max(0, Math.min(implicitWidth, control.x - 15 - info.x - tile.width - 2 * info.spacing - versionText.implicitWidth))
            elide: Text.ElideRight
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
            id: versionText
            objectName: "versionText"
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 10
            // An offered update shows the step it would make, from the installed version.
            readonly property bool showsStep: control.installed && control.hasUpdate
                                              && control.installedVersion !== "" && control.installedVersion !== root.version
            text: (showsStep ? "V " + control.installedVersion + " → " + root.version : "V " + root.version)
                  + (root.unlisted ? " · no longer offered" : "")
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.DemiBold
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    InstallRemoveButton {
        id: control
        objectName: "installControl"
        anchors.right: parent.right
        anchors.rightMargin: 15
        anchors.verticalCenter: parent.verticalCenter
        width: 300
        controller: root.controller
        moveFocus: root.moveFocus
        onFocusEntered: root.focusEntered()
        onInstallComplete: root.handleInstallComplete()
        onUninstallComplete: root.handleUninstallComplete()
    }
}
