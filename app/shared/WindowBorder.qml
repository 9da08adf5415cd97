import QtQuick
import Mosswick

// The frame around the window's content: a border line (transparent and 0 wide by default) and
// the edges and corners that resize a window which has no system frame.
Item {
    id: root

    property color borderColor: "transparent"
    property int borderWidth: 0
    default property alias content: holder.data
    readonly property int margin: FramelessWindow.resizeMargin

    // The content lies above the resize strips: where it has a control of its own (the window
    // buttons at the top right), the control takes the press; elsewhere the strips do.
    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: root.borderWidth
        z: 1
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.color: root.borderColor
        border.width: root.borderWidth
    }

    Repeater {
        // edges, x, y, width, height, cursor — in terms of the margin m and the size w × h
        model: [
            [Qt.LeftEdge, 0, 1, 0, 1, Qt.SizeHorCursor],
            [Qt.RightEdge, 2, 1, 0, 1, Qt.SizeHorCursor],
            [Qt.TopEdge, 1, 0, 1, 0, Qt.SizeVerCursor],
            [Qt.BottomEdge, 1, 2, 1, 0, Qt.SizeVerCursor],
            [Qt.TopEdge | Qt.LeftEdge, 0, 0, 0, 0, Qt.SizeFDiagCursor],
            [Qt.BottomEdge | Qt.RightEdge, 2, 2, 0, 0, Qt.SizeFDiagCursor],
            [Qt.TopEdge | Qt.RightEdge, 2, 0, 0, 0, Qt.SizeBDiagCursor],
            [Qt.BottomEdge | Qt.LeftEdge, 0, 2, 0, 0, Qt.SizeBDiagCursor]
        ]

        MouseArea {
            required property var modelData
            readonly property int m: root.margin
            x: modelData[1] === 0 ? 0 : modelData[1] === 1 ? m : root.width - m
            y: modelData[2] === 0 ? 0 : modelData[2] === 1 ? m : root.height - m
            width: modelData[3] === 1 ? root.width - 2 * m : m
            height: modelData[4] === 1 ? root.height - 2 * m : m
            enabled: Window.window !== null && Window.window.visibility !== Window.Maximized
            cursorShape: modelData[5]
            // The system resize has the pointer now; the title bar's drag must not take it.
            preventStealing: true
            onPressed: FramelessWindow.startResize(Window.window, modelData[0])
        }
    }
}
