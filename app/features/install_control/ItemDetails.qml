import QtQuick
import QtQuick.Templates as T
import Mosswick

// What a card's item is before the user acts on it: its title, a pack's description, the download
// size, the installed and the catalogue version, and where it is installed. Opened from the card
// (Return or a click), closed with Escape or "Close"; the focus then goes back to the card.
T.Popup {
    id: panel

    property InstallRemoveController controller
    property string title
    // Only packs have a description to show; empty hides the line.
    property string description
    // Where the focus goes when the panel closes.
    property Item returnFocusTo: null

    readonly property string installedVersion: controller ? controller.installedVersion : ""
    readonly property string catalogueVersion: controller ? controller.version : ""
    readonly property string installedFolder: controller ? controller.installedFolder : ""
    readonly property bool installed: controller !== null
                                      && controller.state !== InstallRemoveController.NotInstalled
                                      && controller.state !== InstallRemoveController.Installing
    readonly property string versionText: installed && installedVersion !== "" && installedVersion !== catalogueVersion
                                          ? installedVersion + " → " + catalogueVersion : catalogueVersion

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(440, parent ? parent.width - 40 : 440)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    padding: 24
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

    T.Overlay.modal: Rectangle { color: "#99000000" }
    background: Rectangle {
        radius: 12
        color: Theme.surface
        border.color: Theme.grey
        border.width: 1
    }

    onOpened: closeButton.forceActiveFocus(Qt.TabFocusReason)
    onClosed: if (returnFocusTo) returnFocusTo.forceActiveFocus(Qt.OtherFocusReason)

    contentItem: Column {
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: "Details of " + panel.title

        Text {
            objectName: "detailsTitle"
            width: parent.width
            text: panel.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "detailsDescription"
            width: parent.width
            visible: text !== ""
            text: panel.description
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 8
            elide: Text.ElideRight
            color: Theme.mutedText
            font.family: Theme.buttonFontFamily
            font.pixelSize: 13
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Grid {
            columns: 2
            columnSpacing: 16
            rowSpacing: 6

            component Label: Text {
                color: Theme.mutedText
                textFormat: Text.PlainText
                font.family: Theme.buttonFontFamily
                font.pixelSize: 13
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            component Value: Text {
                width: panel.availableWidth - 100
                color: "white"
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                font.family: Theme.buttonFontFamily
                font.pixelSize: 13
                Accessible.role: Accessible.StaticText
            }

            Label { text: "Download size"; width: 84 }
            Value {
                objectName: "detailsSize"
                text: panel.controller ? panel.controller.sizeText : "Unknown"
                Accessible.name: "Download size: " + text
            }
            Label { text: "Version" }
            Value {
                objectName: "detailsVersion"
                text: panel.versionText
                Accessible.name: panel.installed && panel.installedVersion !== "" && panel.installedVersion !== panel.catalogueVersion
                                 ? "Installed version " + panel.installedVersion + ", catalogue version " + panel.catalogueVersion
                                 : "Version " + text
            }
            Label { text: "Installed in"; visible: folderText.visible }
            Value {
                id: folderText
                objectName: "detailsFolder"
                visible: panel.installed && panel.installedFolder !== ""
                text: panel.installedFolder
                Accessible.name: "Installed in " + text
            }
        }

        Row {
            anchors.right: parent.right
            spacing: 10
            SecondaryButton {
                objectName: "openFolderButton"
                visible: folderText.visible
                width: 130
                height: 35
                text: "Open folder"
                backgroundColor: Theme.background
                accessibleName: "Open the installed folder"
                onClicked: panel.controller.openInstalledFolder()
            }
            PrimaryButton {
                id: closeButton
                objectName: "detailsCloseButton"
                width: 100
                height: 35
                text: "Close"
                accessibleName: "Close details"
                onClicked: panel.close()
            }
        }
    }
}
