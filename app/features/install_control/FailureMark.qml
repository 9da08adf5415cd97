import QtQuick
import Mosswick

// The mark a card keeps after a failed install: a small warning sign whose label (under the
// pointer, and for screen readers) gives the reason.
Item {
    id: mark

    property string reason
    readonly property alias hovered: hover.hovered

    width: 26
    height: 26
    Accessible.role: Accessible.StaticText
    Accessible.name: "Installation failed: " + reason

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Theme.failure
    }
    Text {
        anchors.centerIn: parent
        text: "!"
        color: "white"
        font.family: Theme.buttonFontFamily
        font.pixelSize: 15
        font.weight: Font.Black
    }

    HoverHandler { id: hover }

    HoverTip {
        target: mark
        text: "Installation failed: " + mark.reason
    }
}
