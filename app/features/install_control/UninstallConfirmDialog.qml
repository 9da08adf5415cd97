import QtQuick
import QtQuick.Templates as T
import Mosswick

// Asked before a plugin is uninstalled: its removal needs the administrator's consent, so the
// system's prompt follows. Escape or "Cancel" changes nothing.
T.Popup {
    id: dialog

    property string itemTitle
    // Where the keyboard focus goes back when the question is answered; set by whoever asks.
    property Item returnFocusTo: null
    readonly property string question: itemTitle !== "" ? "Uninstall " + itemTitle + "?" : "Uninstall this plugin?"
    signal accepted()

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 380
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    padding: 24
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape

    T.Overlay.modal: Rectangle { color: "#99000000" }
    background: Rectangle {
        radius: 12
        color: Theme.surface
        border.color: Theme.grey
        border.width: 1
    }

    contentItem: Column {
        spacing: 16
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.question

        Text {
            objectName: "uninstallQuestion"
            width: parent.width
            text: dialog.question
            color: "white"
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.family: Theme.buttonFontFamily
            font.pixelSize: 16
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "consentNote"
            width: parent.width
            text: "The plugin is removed with administrator rights: the system will ask for your consent."
            color: "white"
            wrapMode: Text.Wrap
            font.family: Theme.buttonFontFamily
            font.pixelSize: 13
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Row {
            anchors.right: parent.right
            spacing: 10
            SecondaryButton {
                id: cancel
                objectName: "cancelUninstallButton"
                width: 100
                height: 35
                text: "Cancel"
                onClicked: dialog.close()
            }
            PrimaryButton {
                objectName: "confirmUninstallButton"
                width: 110
                height: 35
                text: "Uninstall"
                onClicked: {
                    dialog.close()
                    dialog.accepted()
                }
            }
        }
    }

    // The safe choice has the focus: Return right away changes nothing.
    onOpened: cancel.forceActiveFocus(Qt.TabFocusReason)
}
