import QtQuick
import Mosswick

// A button that shows only a picture; its accessible name says what it does. Plain items rather
// than a Controls button keep the window's first frame free of the Controls plug-ins.
Item {
    id: control

    property url source
    property int iconSize: 20
    property color backgroundColor: "transparent"
    property color hoverColor: backgroundColor
    property real radius: 0
    required property string accessibleName
    // The label shown under the pointer; the accessible name unless the holder says otherwise.
    property string toolTip: accessibleName
    property bool focusable: true
    readonly property alias hovered: area.containsMouse
    readonly property alias down: area.pressed
    // A press by pointer, keyboard or assistive technology.
    signal clicked()
    readonly property alias toolTipText: tip.text
    readonly property alias toolTipShown: tip.shown

    implicitWidth: iconSize + 8
    implicitHeight: iconSize + 8

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: if (enabled) clicked()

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
        radius: control.radius
        color: control.hovered || control.down ? control.hoverColor : control.backgroundColor
    }

    Image {
        anchors.centerIn: parent
        width: control.iconSize
        height: control.iconSize
        sourceSize: Qt.size(control.iconSize * 2, control.iconSize * 2)
        source: control.source
        fillMode: Image.PreserveAspectFit
    }

    FocusRing {
        targetRadius: control.radius
    }

    HoverTip {
        id: tip
        target: control
        text: control.toolTip
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: control.clicked()
    }
}
