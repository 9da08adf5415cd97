import QtQuick
import Mosswick
// By folder, so the components resolve whether or not the engine searches qrc:/qt/qml for the
// module (Qt 6.4 does not by default).

// The main window: no system frame, our own title bar and border, and the notification layer.
// It stays hidden until the window-ready action has sized, centred and shown it.
Window {
    id: window

    // The screens that fill the window below the title bar.
    default property alias content: screen.data

    title: "Mosswick"
    flags: FramelessWindow.windowFlags
    width: FramelessWindow.minimumWidth
    height: FramelessWindow.minimumHeight
    visible: false
    color: Theme.background

    WindowBorder {
        anchors.fill: parent
        borderColor: "transparent"
        borderWidth: 0

        CustomTitleBar {
            id: titleBar
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
        }

        Item {
            id: screen
            anchors.top: titleBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }
    }

    // The window-wide notification layer, above every screen.
    SnackBarOverlay {
        anchors.fill: parent
        z: 1000
    }

    // The window-ready action, once the scene exists.
    Component.onCompleted: Qt.callLater(() => FramelessWindow.ready(window))
}
