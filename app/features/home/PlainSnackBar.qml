import QtQuick
import Mosswick

// The toolkit's plain message strip at the bottom of the screen, for load failures.
Rectangle {
    id: root

    property string text

    function show(message) {
        text = message
        visible = true
        timer.restart()
    }

    visible: false
    height: 48
    color: "#323232"
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Text {
        objectName: "snackText"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        color: "white"
        elide: Text.ElideRight
        font.family: Theme.fontFamily
        font.pixelSize: 14
    }

    Timer {
        id: timer
        interval: 4000
        onTriggered: root.visible = false
    }
}
