import QtQuick
import Mosswick

// A whole window as the program draws it: the title bar over a screen, 900 × 710.
Rectangle {
    default property alias screen: holder.data

    width: 900
    height: 710
    color: Theme.background

    // Screen before title bar, as in the window: Tab reaches the screen's controls first.
    Item {
        id: holder
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
    CustomTitleBar {
        id: titleBar
        width: parent.width
    }
    SnackBarOverlay {
        anchors.fill: parent
        z: 1000
    }
}
