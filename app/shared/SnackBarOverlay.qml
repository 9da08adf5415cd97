import QtQuick
import Mosswick

// The window-wide layer that shows the banners of the notification centre, the newest on top.
Item {
    id: root

    property var center: NotificationCenter

    Repeater {
        model: root.center

        SnackBarWidget {
            required property int index
            required property int bannerId
            required message
            required bannerColor
            required closing

            x: 16
            // Below the title bar, so the window's buttons stay in reach.
            y: FramelessWindow.titleBarHeight + 8
            z: index
            width: root.width - 32
            objectName: "banner" + bannerId
            onClosed: root.center.remove(bannerId)
            onCloseClicked: root.center.close(bannerId)
        }
    }
}
