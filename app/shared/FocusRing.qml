import QtQuick
import Mosswick

// The theme's keyboard focus ring: a line just outside its target while the target has the focus
// from the keyboard. Controls take focus only from Tab, so a mouse click never shows it.
Rectangle {
    property Item target: parent
    property bool shown: target !== null && target.activeFocus
    property real targetRadius: 8

    x: -Theme.focusRingOffset
    y: -Theme.focusRingOffset
    width: (target ? target.width : 0) + 2 * Theme.focusRingOffset
    height: (target ? target.height : 0) + 2 * Theme.focusRingOffset
    radius: targetRadius + Theme.focusRingOffset
    color: "transparent"
    border.color: Theme.focusRing
    border.width: Theme.focusRingWidth
    visible: shown
    z: 100
}
