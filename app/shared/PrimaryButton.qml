import QtQuick
import Mosswick

// A rounded button filled with one colour; only the hover and press highlights show over it.
// Plain items rather than a Controls button: the login screen then starts without the Controls
// plug-ins, and a screen full of cards creates each of its buttons at a fraction of the cost.
Item {
    id: control

    property string text
    property color backgroundColor: Theme.accent
    property color labelColor: "black"
    property string accessibleName: text
    // False for buttons that must never take the keyboard focus (the install/remove control's).
    property bool focusable: true
    // The ring shows while the button has the focus; a holder that takes the focus for it (a
    // menu entry) shows it here instead.
    property alias focusRingShown: ring.shown
    readonly property alias hovered: area.containsMouse
    readonly property alias down: area.pressed
    // A press by pointer, keyboard or assistive technology.
    signal clicked()

    implicitWidth: 120
    implicitHeight: 40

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
        radius: 8
        color: control.backgroundColor

        // The state layer takes the label's colour, so it shows on light and dark fills alike.
        Rectangle {
            objectName: "stateLayer"
            anchors.fill: parent
            radius: parent.radius
            color: control.labelColor
            opacity: control.down ? 0.2 : control.hovered ? 0.1 : 0
        }
    }

    Text {
        anchors.fill: parent
        text: control.text
        textFormat: Text.PlainText
        color: control.labelColor
        font.family: Theme.buttonFontFamily
        font.pixelSize: 11
        font.weight: Font.Bold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    FocusRing {
        id: ring
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: control.clicked()
    }
}
