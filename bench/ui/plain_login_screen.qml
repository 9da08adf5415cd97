import QtQuick

// The login screen's look in plain Qt Quick, with none of the application's code: the panels,
// rounded corners, texts, the button with its sweeping sheen and the footer's logo. Measured
// by measure_startup.sh (kind "plain"), it shows what drawing such a screen costs by itself.
Window {
    width: 900
    height: 710
    visible: true
    color: "#161616"

    Rectangle {
        x: 16; y: 46; width: 868; height: 558
        radius: 16
        color: "#222222"

        Rectangle {
            anchors.centerIn: parent
            width: 280; height: 200
            radius: 12
            color: "#222222"

            Column {
                anchors.centerIn: parent
                spacing: 22
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Welcome!"; color: "white"; font.pixelSize: 24; font.bold: true
                }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 220; height: 30; radius: 8
                    color: "#A2EEE7"
                    clip: true
                    Text {
                        anchors.centerIn: parent
                        text: "Log in with browser"; font.pixelSize: 11; font.bold: true
                    }
                    Rectangle {
                        width: 40; height: parent.height; opacity: 0.35
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0.0; color: "transparent" }
                            GradientStop { position: 0.5; color: "white" }
                            GradientStop { position: 1.0; color: "transparent" }
                        }
                        NumberAnimation on x { from: -40; to: 220; duration: 5000; running: true }
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "No Account? Create One"; color: "white"; font.pixelSize: 12
                }
            }
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width; height: 90
        color: "#1c1c1c"
        Rectangle { x: 20; y: 25; width: 40; height: 40; radius: 8; color: "#3d7a73" }
        Text { x: 70; y: 32; text: "MOSSWICK"; color: "white"; font.pixelSize: 20; font.bold: true }
    }
}
