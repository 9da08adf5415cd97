import QtQuick

// Whether the user can see the item this lies in now: it is visible, in a window that is shown,
// not minimised and active, in an application in the foreground. Endless animations run only
// while this holds, so a window at rest behind another one, minimised or hidden does not redraw
// every frame. Place it inside the animated item; it takes no room.
Item {
    width: 0
    height: 0
    // `visible` reads false when any item above this one is hidden.
    readonly property bool showing: visible && Window.active
                                    && Window.visibility !== Window.Minimized
                                    && Window.visibility !== Window.Hidden
                                    && Qt.application.state === Qt.ApplicationActive
}
