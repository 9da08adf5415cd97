import QtQuick
import Mosswick

// The controls of an installed plugin: update (or "Up to date") and uninstall.
Row {
    id: root

    property bool updateAvailable: false
    signal updateClicked()
    signal uninstallClicked()

    spacing: 10

    PrimaryButton {
        id: updateButton
        objectName: "updateButton"
        width: 145
        height: 35
        text: root.updateAvailable ? "Update" : "Up to date"
        backgroundColor: Theme.accent
        labelColor: "black"
        onClicked: root.updateClicked()

        Loader {
            id: buildUpdateIndicator
            objectName: "updateIndicator"
            active: root.updateAvailable
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: -3
            sourceComponent: UpdateIndicator {}
        }
    }

    SecondaryButton {
        objectName: "uninstallButton"
        width: 145
        height: 35
        text: "Uninstall"
        onClicked: root.uninstallClicked()
    }
}
