import QtQuick
import Mosswick

// Takes no room; opens the update prompt when the controller finds a newer version.
Item {
    id: root

    property var controller
    property color backgroundColor: "#161616"
    property color accentColor: "#A2EEE7"
    property alias prompt: prompt

    width: 0
    height: 0

    // A check the user asked for (the user menu) answers either way.
    property bool asked: false

    function openIfOffered() {
        if (controller && controller.state === SelfUpdateController.UpdateAvailable && !prompt.visible)
            prompt.open()
    }
    function checkNow() {
        if (!controller)
            return
        if (controller.state === SelfUpdateController.Downloading || controller.state === SelfUpdateController.ReadyToInstall) {
            prompt.open()
            return
        }
        asked = true
        controller.checkAgain()
    }

    Connections {
        target: root.controller
        function onStateChanged() {
            if (root.asked && root.controller.state === SelfUpdateController.UpToDate) {
                root.asked = false
                if (root.controller.checkError !== "")
                    NotificationCenter.showSnackBarError("Could not check for updates: " + root.controller.checkError)
                else
                    NotificationCenter.showSnackBarInfo("Mosswick is up to date")
            } else if (root.controller.state !== SelfUpdateController.Checking) {
                root.asked = false
            }
            root.openIfOffered()
        }
    }
    onControllerChanged: openIfOffered()

    UpdatePrompt {
        id: prompt
        controller: root.controller
        backgroundColor: root.backgroundColor
        accentColor: root.accentColor
    }
}
