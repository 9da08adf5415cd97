import QtQuick
import QtQuick.Controls.Basic
import Mosswick

// Shows a list or grid with a scroll bar that is always visible and can be dragged. The bar
// follows only the list given here, not lists nested inside it.
Item {
    id: root

    default property Flickable child
    // Nothing to scroll (a search without matches): the bar goes rather than fill the panel.
    property bool empty: false
    // Where the list is scrolled to, as a fraction of its content.
    readonly property real position: bar.position

    onChildChanged: {
        if (child) {
            child.parent = root
            child.anchors.fill = root
            child.anchors.rightMargin = bar.width
        }
    }

    ScrollBar {
        id: bar
        objectName: "scrollBar"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: 12
        orientation: Qt.Vertical
        policy: ScrollBar.AlwaysOn
        // An empty list (a search without matches) has nothing to scroll.
        visible: !root.empty
        // A handle never shrinks below 24 pixels, however long the list.
        readonly property real track: height - topPadding - bottomPadding
        minimumSize: track > 24 ? 24 / track : 1
        size: root.child ? root.child.visibleArea.heightRatio : 1
        position: root.child ? root.child.visibleArea.yPosition : 0
        onPositionChanged: {
            if (pressed && root.child)
                root.child.contentY = position * root.child.contentHeight + root.child.originY
        }
        Accessible.role: Accessible.ScrollBar
        Accessible.name: "Scroll bar"

        background: Rectangle {
            color: Theme.surface
            radius: 6
        }
        contentItem: Rectangle {
            implicitWidth: 12
            radius: 6
            color: bar.pressed ? Theme.accent : Qt.darker(Theme.accent, 1.4)
        }
    }
}
