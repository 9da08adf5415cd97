import QtQuick
import QtQuick.Templates as T
import Mosswick

// Asked when the window is closed while installs are downloading: closing cancels them.
T.Popup {
    id: dialog

    signal quitConfirmed()

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 360
    // The bare template sizes nothing itself: without this the panel has no height and the text
    // lies over the screen with nothing behind it.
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
        Accessible.name: "Quit Mosswick?"

        Text {
            text: "Quit Mosswick?"
            color: "white"
            font.family: Theme.buttonFontFamily
            font.pixelSize: 16
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "quitWarning"
            width: parent.width
            text: "Downloads in progress will be cancelled"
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
                id: stay
                objectName: "keepDownloadingButton"
                width: 150
                height: 35
                text: "Keep downloading"
                onClicked: dialog.close()
            }
            PrimaryButton {
                objectName: "quitButton"
                width: 100
                height: 35
                text: "Quit"
                onClicked: {
                    dialog.close()
                    dialog.quitConfirmed()
                }
            }
        }
    }

    // The safe choice has the focus, so Return does not cancel downloads by accident.
    onOpened: stay.forceActiveFocus(Qt.TabFocusReason)
}
