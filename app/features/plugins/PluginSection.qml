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
    // Cards that are there from the screen's start (a stored catalogue) are drawn at once.
    property bool fadeIn: true
    signal retryRequested()
    property alias list: list

    Accessible.role: Accessible.Pane
    Accessible.name: "Plugins"

    function filterPlugins(text) { sectionModel.filter(text) }
    function focusSearch() { header.focusSearch() }
    // The keyboard focus to the card at `index` (its last button with toLast), scrolled into view;
    // false when there is no such card.
    function focusCard(index, toLast) {
        if (index < 0 || index >= list.count)
            return false
        // Cards are made at the view's next layout; the focus cannot wait for it.
        list.forceLayout()
        list.positionViewAtIndex(index, ListView.Contain)
        const card = list.itemAtIndex(index)
        return card !== null && card.control.focusControl(toLast)
    }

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
        updateCount: sectionModel.updateCount
        updatingAll: sectionModel.updatingAll
        installedOnly: sectionModel.installedOnly
        onUpdateAllClicked: sectionModel.updateAll()
        onInstalledToggled: on => sectionModel.installedOnly = on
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

        // A search that matches nothing says so, rather than leaving a blank panel.
        Text {
            objectName: "noMatchesText"
            anchors.centerIn: parent
            width: Math.min(parent.width, 420)
            visible: sectionModel.fullCount > 0 && sectionModel.count === 0
                     && (sectionModel.searchText !== "" || sectionModel.installedOnly)
            text: sectionModel.searchText !== "" ? "No matches for '" + sectionModel.searchText + "'"
                                                 : "No plugins installed"
            textFormat: Text.PlainText
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideMiddle
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        RawScrollBarWithItems {
            empty: sectionModel.count === 0
            id: frame
            anchors.fill: parent
            visible: sectionModel.fullCount > 0
            opacity: visible ? 1 : 0
            Behavior on opacity { enabled: root.fadeIn; NumberAnimation { duration: 1000 } }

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
                    required property int index
                    required property bool listed
                    unlisted: !listed
                    width: ListView.view.width - 8
                    moveFocus: (step, toLast) => root.focusCard(index + step, toLast)
                    onFocusEntered: list.positionViewAtIndex(index, ListView.Contain)
                }
            }
        }
    }
}
