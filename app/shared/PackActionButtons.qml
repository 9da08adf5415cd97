import QtQuick
import Mosswick

// The controls of an installed pack, at the right end: update (or "Updated") and the trash button.
Item {
    id: root

    property bool updateAvailable: false
    signal updateClicked()
    signal uninstallClicked()

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.right: parent.right
        spacing: 8

        PrimaryButton {
            objectName: "updateButton"
            width: 116
            height: 35
            text: root.updateAvailable ? "Update" : "Updated"
            backgroundColor: Theme.grey
            labelColor: "white"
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

        IconButton {
            objectName: "uninstallButton"
            width: 35
            height: 35
            radius: 8
            iconSize: 20
            backgroundColor: Theme.grey
            hoverColor: Qt.lighter(Theme.grey, 1.2)
            source: "qrc:/qt/qml/Mosswick/assets/icon-png/icons8-trash-128.png"
            accessibleName: "Uninstall"
            onClicked: root.uninstallClicked()
        }
    }
}
