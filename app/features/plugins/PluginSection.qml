import QtQuick
import Mosswick

// The plugin list with its search box.
GradientBackground {
    id: root

    // The home screen's list; never changed here.
    property CatalogueList plugins
    property alias model: sectionModel
    // How the home screen's loads stand ("loading", "failed", "loaded") and how to load again.
    property string loadState: "loading"
    signal retryRequested()
    property alias list: list

    Accessible.role: Accessible.Pane
    Accessible.name: "Plugins"

    function filterPlugins(text) { sectionModel.filter(text) }

    // One hidden card, made a little at a time while the list is still loading, so that the first
    // real cards do not also pay for loading their types.
    Loader {
        active: sectionModel.fullCount === 0
        asynchronous: true
        visible: false
        sourceComponent: Component {
            PluginItem { width: 286; itemId: 0; title: ""; version: ""; linkDownload: ""; controller: null }
        }
    }

    SectionModel {
        id: sectionModel
        source: root.plugins
        itemKind: ItemKind.Plugin
    }

    SectionHeader {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Plugins"
        onSearchEdited: text => root.filterPlugins(text)
    }

    Item {
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 10

        SectionStatus {
            anchors.fill: parent
            visible: sectionModel.fullCount === 0
            loadState: root.loadState
            onRetryClicked: root.retryRequested()
        }

        RawScrollBarWithItems {
            id: frame
            anchors.fill: parent
            visible: sectionModel.fullCount > 0
            opacity: visible ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 1000 } }

            ListView {
                id: list
                objectName: "pluginList"
                clip: true
                spacing: 8
                model: sectionModel
                boundsBehavior: Flickable.StopAtBounds
                cacheBuffer: 0
                Accessible.role: Accessible.List
                Accessible.name: "Plugin list"
                delegate: PluginItem {
                    width: ListView.view.width - 8
                }
            }
        }
    }
}
