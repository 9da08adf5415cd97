import QtQuick
import QtQuick.Controls.Basic
import Mosswick

// One entry of the user menu: a wide secondary button, or a thin disabled separator.
MenuItem {
    id: entry

    property int option: -1
    property string label
    readonly property bool separator: option < 0
    signal buttonPressed(int option)

    enabled: !separator
    // The entry takes the focus and shows its button's ring; the button itself never does.
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    // Room around the button for its focus ring: the menu's list clips at its edges.
    height: separator ? 9 : 60
    padding: 5
    Accessible.role: separator ? Accessible.Separator : Accessible.MenuItem
    Accessible.name: label
    background: Item {}
    contentItem: Item {
        Rectangle {
            visible: entry.separator
            anchors.centerIn: parent
            width: parent.width
            height: 1
            color: Theme.surface
        }
        SecondaryButton {
            visible: !entry.separator
            anchors.centerIn: parent
            width: 200
            height: 50
            text: entry.label
            focusable: false
            focusRingShown: entry.activeFocus
            onClicked: entry.buttonPressed(entry.option)
        }
    }
}
