import QtQuick
import QtQuick.Templates as T
import Mosswick

// The sign-in warning: a modal panel over the current screen, closed by its cross, by
// "Understood" or by a click outside it.
T.Popup {
    id: dialog

    property string code: ""

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 320
    // The bare template sizes nothing itself: without this the panel has no height and the text
    // lies over the screen with nothing behind it.
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    padding: 20
    modal: true
    // Takes the keyboard on opening: Tab moves through its buttons, Escape closes it.
    focus: true
    closePolicy: T.Popup.CloseOnPressOutside | T.Popup.CloseOnEscape

    T.Overlay.modal: Rectangle { color: "#99000000" }
    // Lighter than the login panel it lies over, with an edge: the dialog reads as its own panel.
    background: Rectangle {
        radius: 12
        color: Theme.surface
        border.color: Theme.grey
        border.width: 1
        Accessible.role: Accessible.Dialog
        Accessible.name: "Warning " + dialog.code
    }

    contentItem: Column {
        spacing: 12

        Row {
            width: parent.width
            spacing: 8
            Image {
                id: logo
                source: "qrc:/qt/qml/Mosswick/assets/images/logo-mosswick.png"
                width: 24
                height: 24
                fillMode: Image.PreserveAspectFit
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                width: parent.width - logo.width - close.width - 2 * parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                text: "Warning " + dialog.code
                textFormat: Text.PlainText
                color: "white"
                font.bold: true
                font.pixelSize: 16
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            IconButton {
                id: close
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/qt/qml/Mosswick/shared/icons/close-white.svg"
                accessibleName: "Close"
                onClicked: dialog.close()
            }
        }
        Text {
            width: parent.width
            text: "The link you tried to access is not valid."
            color: "white"
            wrapMode: Text.Wrap
        }
        Text {
            text: "Possible reasons:"
            color: "white"
        }
        Text {
            width: parent.width
            text: "- The link has already been used.\n- The session expired before you could access it."
            color: "white"
            wrapMode: Text.Wrap
        }
        PrimaryButton {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 250
            height: 50
            text: "Understood"
            onClicked: dialog.close()
        }
    }
}
