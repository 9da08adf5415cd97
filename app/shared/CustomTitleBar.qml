import QtQuick
import Mosswick

// The window's own title bar: a drag area that moves the window and maximises it on double
// click, then minimise, maximise/restore and close.
Item {
    id: root

    readonly property var window: Window.window
    readonly property bool maximized: window !== null && window.visibility === Window.Maximized

    height: FramelessWindow.titleBarHeight
    width: parent ? parent.width : 0
    Accessible.role: Accessible.TitleBar
    Accessible.name: window ? window.title : ""

    Item {
        id: dragArea
        objectName: "dragArea"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: buttons.left

        // Handlers rather than a MouseArea, so clicks still reach what lies underneath.
        DragHandler {
            target: null
            onActiveChanged: if (active) FramelessWindow.startMove(root.window)
        }
        // Two taps within the double-click interval. Counted here from the taps' arrival rather
        // than by tapCount, which trusts event timestamps that synthetic input does not keep.
        TapHandler {
            property real lastTap: 0
            objectName: "doubleTap"
            onTapped: {
                const now = Date.now()
                if (now - lastTap <= Qt.styleHints.mouseDoubleClickInterval) {
                    lastTap = 0
                    FramelessWindow.toggleMaximized(root.window)
                } else {
                    lastTap = now
                }
            }
        }
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.top: parent.top

        WindowButton {
            objectName: "minimizeButton"
            kind: "minimize"
            onClicked: FramelessWindow.minimize(root.window)
        }
        WindowButton {
            objectName: "maximizeButton"
            kind: root.maximized ? "restore" : "maximize"
            onClicked: FramelessWindow.toggleMaximized(root.window)
        }
        WindowButton {
            objectName: "closeButton"
            kind: "close"
            onClicked: FramelessWindow.close(root.window)
        }
    }
}
