import QtQuick
import Mosswick

// The busy indicator: a 3 × 3 grid of cubes that shrink and grow in a diagonal wave.
Item {
    id: root

    width: 50
    height: 50
    Accessible.role: Accessible.Animation
    Accessible.name: "Loading"
    // The wave runs only while someone can see it.
    readonly property bool running: inView.showing

    InView {
        id: inView
    }

    Grid {
        anchors.fill: parent
        columns: 3

        Repeater {
            model: 9

            Rectangle {
                id: cube
                required property int index
                // The wave starts at the bottom-left cube and runs to the top-right one.
                readonly property int delay: (2 - Math.floor(index / 3) + index % 3) * 100

                width: root.width / 3
                height: root.height / 3
                color: Theme.accent

                SequentialAnimation on scale {
                    loops: Animation.Infinite
                    running: root.running
                    onStopped: cube.scale = 1
                    PauseAnimation { duration: cube.delay }
                    NumberAnimation { to: 0; duration: 360; easing.type: Easing.InOutQuad }
                    NumberAnimation { to: 1; duration: 360; easing.type: Easing.InOutQuad }
                    PauseAnimation { duration: 1200 - 720 - cube.delay }
                }
            }
        }
    }
}
