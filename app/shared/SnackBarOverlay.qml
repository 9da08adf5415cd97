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
            required actionLabel
            required takesFocus

            x: 16
            // Below the title bar, so the window's buttons stay in reach.
            y: FramelessWindow.titleBarHeight + 8
            z: index
            width: root.width - 32
            objectName: "banner" + bannerId
            onClosed: root.center.remove(bannerId)
            onCloseClicked: root.center.close(bannerId)
            onActionClicked: root.center.triggerAction(bannerId)
        }
    }

    // The newest banner's action (an uninstall's "Undo") from anywhere in the window; a text
    // field with the focus keeps the keys for its own undo.
    Shortcut {
        objectName: "bannerActionShortcut"
        sequences: [StandardKey.Undo]
        enabled: root.center.latestActionBanner !== 0
        onActivated: root.center.triggerAction(root.center.latestActionBanner)
    }
}
