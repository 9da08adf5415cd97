import QtQuick
import Mosswick

// The label of a control that shows only a picture: it appears below the control after a moment
// under the pointer, or at once while the control has the keyboard focus, and goes when neither
// holds. It is drawn in the window's top layer, so no clipping list or panel cuts it off.
Item {
    id: tip

    property Item target: parent
    property string text
    readonly property bool wanted: target !== null && target.visible && text !== ""
                                   && ((target.hovered === true) || target.activeFocus)
    readonly property bool shown: label.visible

    parent: target && target.Window.window ? target.Window.window.contentItem : target
    z: 2000
    visible: false
    Accessible.ignored: true

    function place() {
        if (!target || !parent)
            return
        const below = target.mapToItem(parent, target.width / 2, target.height + 6)
        const x = Math.round(below.x - label.width / 2)
        label.x = Math.max(4, Math.min(x, parent.width - label.width - 4))
        // Above the control when there is no room below it.
        label.y = below.y + label.height + 4 <= parent.height ? Math.round(below.y)
                  : Math.round(below.y - target.height - 12 - label.height)
    }

    onWantedChanged: {
        if (!wanted) {
            delay.stop()
            tip.visible = false
        } else if (target.activeFocus) {
            place()
            tip.visible = true
        } else {
            delay.restart()
        }
    }

    Timer {
        id: delay
        interval: 600
        onTriggered: {
            tip.place()
            tip.visible = true
        }
    }

    Rectangle {
        id: label
        objectName: "hoverTip"
        width: caption.implicitWidth + 16
        height: caption.implicitHeight + 8
        radius: 4
        color: Theme.surface
        border.color: Theme.grey
        border.width: 1

        Text {
            id: caption
            anchors.centerIn: parent
            text: tip.text
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.buttonFontFamily
            font.pixelSize: 11
        }
    }
}
