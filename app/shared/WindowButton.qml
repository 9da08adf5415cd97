import QtQuick
import Mosswick

// One of the window's own buttons: a white glyph on a transparent ground that lights up under the
// pointer and more while pressed. (The screen background colour would not show: the window is
// that colour.)
Item {
    id: control

    // "minimize", "maximize", "restore" or "close"
    property string kind: "close"
    property bool focusable: true
    readonly property alias hovered: area.containsMouse
    readonly property alias down: area.pressed
    signal clicked()
    readonly property alias toolTipText: tip.text
    readonly property alias toolTipShown: tip.shown

    implicitWidth: FramelessWindow.buttonWidth
    implicitHeight: FramelessWindow.titleBarHeight

    Accessible.role: Accessible.Button
    Accessible.name: ({ minimize: "Minimize", maximize: "Maximize", restore: "Restore", close: "Close" })[kind]
    Accessible.onPressAction: clicked()

    // Tab reaches it, Return, Enter and Space press it.
    activeFocusOnTab: focusable && enabled
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            if (enabled)
                clicked()
        }
    }

    Rectangle {
        anchors.fill: parent
        objectName: "buttonGround"
        color: control.down ? Qt.lighter(Theme.surface, 1.4) : control.hovered ? Theme.surface : "transparent"
    }

    Item {
        anchors.fill: parent
        // minimise: a bar
        Rectangle {
            visible: control.kind === "minimize"
            anchors.centerIn: parent
            width: 10; height: 1
            color: "white"
        }
        // maximise: a square; restore: two overlapping squares
        Rectangle {
            visible: control.kind === "maximize" || control.kind === "restore"
            x: parent.width / 2 - 5 + (control.kind === "restore" ? 2 : 0)
            y: parent.height / 2 - 5 - (control.kind === "restore" ? 2 : 0)
            width: control.kind === "restore" ? 8 : 10
            height: width
            color: "transparent"
            border.color: "white"
            border.width: 1
        }
        Rectangle {
            visible: control.kind === "restore"
            x: parent.width / 2 - 5
            y: parent.height / 2 - 3
            width: 8; height: 8
            color: Theme.panel
            border.color: "white"
            border.width: 1
        }
        // close: a cross
        Repeater {
            model: control.kind === "close" ? [45, -45] : []
            Rectangle {
                required property var modelData
                anchors.centerIn: parent
                width: 13; height: 1
                rotation: modelData
                antialiasing: true
                color: "white"
            }
        }
    }

    // Inside the button: the title bar sits at the window's edge.
    FocusRing {
        x: 2; y: 2
        width: control.width - 4
        height: control.height - 4
        targetRadius: 0
    }

    HoverTip {
        id: tip
        target: control
        text: control.Accessible.name
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: control.clicked()
    }
}
