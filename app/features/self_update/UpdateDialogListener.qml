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

    function openIfOffered() {
        if (controller && controller.state === SelfUpdateController.UpdateAvailable && !prompt.visible)
            prompt.open()
    }

    Connections {
        target: root.controller
        function onStateChanged() { root.openIfOffered() }
    }
    onControllerChanged: openIfOffered()

    UpdatePrompt {
        id: prompt
        controller: root.controller
        backgroundColor: root.backgroundColor
        accentColor: root.accentColor
    }
}
