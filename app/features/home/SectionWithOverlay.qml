import QtQuick
import Mosswick

// A section with the more-below hint pinned to its bottom edge: an accent shade and two
// shimmering arrows while its list has more below. The arrows shimmer while the user is using the
// window and rest, fully shown, once it has been left alone for shimmerRestAfter: an endless
// animation would have the whole window drawn again every frame at rest.
Item {
    id: root

    default property alias section: holder.data
    // The list whose scroll position drives the hint.
    property Flickable flickable
    property bool showHint: false
    property real hintHeight: 250
    property int shimmerRestAfter: MoreBelowHint.shimmerRestAfter

    readonly property real maxExtent: flickable ? Math.max(0, flickable.contentHeight - flickable.height) : 0
    readonly property real pixels: flickable ? flickable.contentY - flickable.originY : 0
    readonly property bool moreContent: flickable !== null && MoreBelowHint.moreContent(maxExtent)
    readonly property real targetOpacity: moreContent ? MoreBelowHint.hintOpacity(maxExtent, pixels) : 0
    property alias hint: hint
    readonly property bool shimmering: shimmer.running

    Item {
        id: holder
        anchors.fill: parent
    }

    Item {
        id: hint
        objectName: "moreBelowHint"
        visible: root.showHint && root.moreContent
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: root.hintHeight
        enabled: false
        opacity: root.targetOpacity
        Behavior on opacity { NumberAnimation { duration: MoreBelowHint.duration } }

        Rectangle {
            anchors.fill: parent
            radius: 15
            gradient: Gradient {
                GradientStop { position: 0.0; color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0) }
                GradientStop { position: 1.0; color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.25) }
            }
        }

        Column {
            id: arrows
            objectName: "moreBelowArrows"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            spacing: -6
            // Two chevrons of plain rectangles: a shimmer of their opacity redraws nothing else.
            Repeater {
                model: 2
                Item {
                    width: 28
                    height: 16
                    Repeater {
                        model: [35, -35]
                        Rectangle {
                            required property var modelData
                            x: modelData > 0 ? 2 : 12
                            y: 5
                            width: 14
                            height: 3
                            radius: 1.5
                            rotation: modelData
                            antialiasing: true
                            color: Theme.accent
                        }
                    }
                }
            }
            SequentialAnimation on opacity {
                id: shimmer
                objectName: "shimmer"
                // Endless, so only while someone can see it and is using the window.
                running: inView.showing && hint.opacity > 0 && activity.recent
                loops: Animation.Infinite
                onStopped: arrows.opacity = 1
                NumberAnimation { from: 1; to: 0.35; duration: MoreBelowHint.shimmerPeriod / 2 }
                NumberAnimation { from: 0.35; to: 1; duration: MoreBelowHint.shimmerPeriod / 2 }
            }
        }
        InView {
            id: inView
        }
        UserActivity {
            id: activity
            window: root.Window.window
            restAfter: root.shimmerRestAfter
        }
        // The hint appearing draws the eye once more, whatever the user last did.
        onVisibleChanged: if (visible) activity.poke()
    }
}
