import QtQuick

// The small glowing dot that marks an available update; it brightens once when it appears.
Item {
    width: 10
    height: 10
    Accessible.role: Accessible.Indicator
    Accessible.name: "Update available"

    Rectangle {
        anchors.centerIn: parent
        width: 16
        height: 16
        radius: 8
        color: Qt.rgba(1, 1, 1, 0.25)
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "white"
    }

    NumberAnimation on opacity { from: 0.3; to: 1.0; duration: 800 }
}
