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
    // Closing was confirmed over running downloads: the next close goes through.
    property bool quitConfirmed: false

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

        // Before the title bar, so that Tab reaches the screen's controls first and the window
        // buttons last. A window smaller than the screens' size (a work area that cannot hold
        // it at a high scale) scrolls its screen instead of cutting the footer off.
        Flickable {
            id: viewport
            objectName: "viewport"
            readonly property bool overflows: contentWidth > width || contentHeight > height
            anchors.top: titleBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            contentWidth: Math.max(width, FramelessWindow.minimumWidth)
            contentHeight: Math.max(height, FramelessWindow.minimumHeight - titleBar.height)
            interactive: overflows
            boundsBehavior: Flickable.StopAtBounds
            clip: overflows

            Item {
                id: screen
                width: viewport.contentWidth
                height: viewport.contentHeight
            }

            // Where the screen is scrolled to, while it does not fit.
            Rectangle {
                parent: viewport
                visible: viewport.overflows && viewport.contentHeight > viewport.height
                anchors.right: parent.right
                width: 4
                radius: 2
                y: viewport.visibleArea.yPosition * viewport.height
                height: viewport.visibleArea.heightRatio * viewport.height
                color: Theme.grey
            }

            function inScreen(item) {
                for (let p = item; p; p = p.parent) {
                    if (p === screen)
                        return true
                }
                return false
            }
            // The keyboard focus is kept in view.
            function reveal(item) {
                if (!overflows || !inScreen(item))
                    return
                const box = item.mapToItem(screen, 0, 0, item.width, item.height)
                if (box.y < contentY)
                    contentY = Math.max(0, box.y - 8)
                else if (box.y + box.height > contentY + height)
                    contentY = Math.min(contentHeight - height, box.y + box.height - height + 8)
                if (box.x < contentX)
                    contentX = Math.max(0, box.x - 8)
                else if (box.x + box.width > contentX + width)
                    contentX = Math.min(contentWidth - width, box.x + box.width - width + 8)
            }
        }

        CustomTitleBar {
            id: titleBar
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
        }
    }

    onActiveFocusItemChanged: viewport.reveal(activeFocusItem)

    // The window-wide notification layer, above every screen.
    SnackBarOverlay {
        anchors.fill: parent
        z: 1000
    }

    // Closing over running downloads asks first; the question is made on its first use.
    property var quitQuestion: null
    onClosing: close => {
        if (quitConfirmed || ActiveDownloads.count === 0)
            return
        close.accepted = false
        if (quitQuestion === null) {
            const component = Qt.createComponent("QuitDialog.qml")
            if (component.status !== Component.Ready) {
                console.warn("The quit question could not be made: " + component.errorString())
                return
            }
            quitQuestion = component.createObject(window)
            quitQuestion.quitConfirmed.connect(() => {
                window.quitConfirmed = true
                window.close()
            })
        }
        quitQuestion.open()
    }

    // The window-ready action, once the scene exists.
    Component.onCompleted: Qt.callLater(() => FramelessWindow.ready(window))
}
