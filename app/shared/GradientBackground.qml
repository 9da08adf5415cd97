import QtQuick
import Mosswick

// The rounded panel with an optional soft sheen from the bottom edge, and the content on top.
Item {
    id: root

    property bool withoutGradient: false
    default property alias content: holder.data

    Rectangle {
        anchors.fill: parent
        radius: 15
        color: Theme.panel
    }

    Rectangle {
        objectName: "gradientLayer"
        anchors.fill: parent
        visible: !root.withoutGradient
        radius: 15
        opacity: 0.5
        gradient: Gradient {
            GradientStop { position: 0.0; color: Theme.panel }
            GradientStop { position: 1.0; color: Qt.rgba(1, 1, 1, 0.2) }
        }
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
