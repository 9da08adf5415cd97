import QtQuick

// Draws what its builder makes for the current hovered flag. The built item sees the flag through
// its own `hovered` property when it declares one; children placed inside see `HoverWidget.hovered`
// through the id of the widget.
Item {
    id: root

    property Component builder
    property bool hovered: false

    implicitWidth: built.implicitWidth
    implicitHeight: built.implicitHeight

    HoverHandler {
        id: handler
        onHoveredChanged: root.hovered = hovered
    }

    Loader {
        id: built
        anchors.fill: parent
        sourceComponent: root.builder
        onLoaded: {
            if (item.hasOwnProperty("hovered"))
                item.hovered = Qt.binding(() => root.hovered)
        }
    }
}
