import QtQuick
import Mosswick

// The home screen's normal view as HomePage lays it out, fed with lists made here instead of a
// catalogue from the service (the real screen would start a session and reach for the network).
Item {
    id: root

    property var plugins
    property var packs
    property string loadState: "loaded"

    anchors.fill: parent
    readonly property real sectionsHeight: Math.max(0, height - footer.height - 3 * 10)
    readonly property real pluginHeight: Math.min(sectionsHeight, Math.max(sectionsHeight / 3, 75 + 2 * 10 + 3 * 80 + 2 * 8))

    PluginSection {
        id: pluginSection
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        height: root.pluginHeight
        plugins: root.plugins
        loadState: root.loadState
    }
    SectionWithOverlay {
        anchors.top: pluginSection.bottom
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        height: root.sectionsHeight - root.pluginHeight
        flickable: packsSection.grid
        showHint: true
        hintHeight: 250
        PacksSection {
            id: packsSection
            anchors.fill: parent
            packs: root.packs
            loadState: root.loadState
        }
    }
    Footer {
        id: footer
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        userName: "Mira Lindqvist"
    }
}
