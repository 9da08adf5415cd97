import QtQuick
import QtQuick.Templates as T
import Mosswick

// A rounded button filled with one colour; only the hover and press highlights show over it.
T.Button {
    id: control

    // The press action; a missing one does nothing.
    property var pressAction
    property color backgroundColor: Theme.accent
    property color labelColor: "black"
    property string accessibleName: text

    implicitWidth: 120
    implicitHeight: 40
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    font.family: Theme.buttonFontFamily
    font.pixelSize: 11
    font.weight: Font.Bold

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: clicked()

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.labelColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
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

    onClicked: {
        if (typeof pressAction === "function")
            pressAction()
    }
}
