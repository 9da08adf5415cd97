import QtQuick
import Mosswick

// A rounded button filled with one colour; only the hover and press highlights show over it.
// Plain items rather than a Controls button: the login screen then starts without the Controls
// plug-ins, and a screen full of cards creates each of its buttons at a fraction of the cost.
Item {
    id: control

    // The press action; a missing one does nothing.
    property var pressAction
    property string text
    property color backgroundColor: Theme.accent
    property color labelColor: "black"
    property string accessibleName: text
    readonly property alias hovered: area.containsMouse
    readonly property alias down: area.pressed
    signal clicked()

    implicitWidth: 120
    implicitHeight: 40

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: if (enabled) clicked()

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

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: control.clicked()
    }

    onClicked: {
        if (typeof pressAction === "function")
            pressAction()
    }
}
