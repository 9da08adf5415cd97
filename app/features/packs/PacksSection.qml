import QtQuick
import Mosswick

// The pack grid with its search box. Its grid is the home screen's pack-grid scroll position.
GradientBackground {
    id: root

    property CatalogueList packs
    property alias model: sectionModel
    // How the home screen's loads stand ("loading", "failed", "loaded") and how to load again.
    property string loadState: "loading"
    // Cards that are there from the screen's start (a stored catalogue) are drawn at once.
    property bool fadeIn: true
    signal retryRequested()
    property alias grid: grid

    Accessible.role: Accessible.Pane
    Accessible.name: "Packs"

    function filterPacks(text) { sectionModel.filter(text) }
    function focusSearch() { header.focusSearch() }
    readonly property int columns: 3
    // The keyboard focus to the card at `index` (its last button with toLast), scrolled into view;
    // false when there is no such card.
    function focusCard(index, toLast) {
        if (index < 0 || index >= grid.count)
            return false
        // Cards are made at the view's next layout; the focus cannot wait for it.
        grid.forceLayout()
        grid.positionViewAtIndex(index, GridView.Contain)
        const cell = grid.itemAtIndex(index)
        return cell !== null && cell.card.control.focusControl(toLast)
    }

    // One hidden card, made a little at a time while the list is still loading, so that the first
    // real cards do not also pay for loading their types.
    Loader {
        active: sectionModel.fullCount === 0
        asynchronous: true
        visible: false
        sourceComponent: Component {
            PackItem { width: 286; itemId: 0; title: ""; version: ""; linkDownload: ""; bannerImage: ""; controller: null }
        }
    }

    SectionModel {
        id: sectionModel
        source: root.packs
        itemKind: ItemKind.Pack
    }

    SectionHeader {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Packs"
        onSearchEdited: text => root.filterPacks(text)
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
                                                 : "No packs installed"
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
            anchors.fill: parent
            visible: sectionModel.fullCount > 0
            opacity: visible ? 1 : 0
            Behavior on opacity { enabled: root.fadeIn; NumberAnimation { duration: 1200 } }

            GridView {
                id: grid
                objectName: "packGrid"
                clip: true
                model: sectionModel
                boundsBehavior: Flickable.StopAtBounds
                cellWidth: Math.floor(width / root.columns)
                cellHeight: cellWidth * 233 / 286
                cacheBuffer: 0
                Accessible.role: Accessible.List
                Accessible.name: "Pack grid"
                delegate: Item {
                    required property var model
                    required property int index
                    property alias card: card
                    width: grid.cellWidth
                    height: grid.cellHeight
                    PackItem {
                        id: card
                        anchors.fill: parent
                        rowStep: root.columns
                        moveFocus: (step, toLast) => root.focusCard(index + step, toLast)
                        onFocusEntered: grid.positionViewAtIndex(index, GridView.Contain)
                        anchors.margins: 6
                        itemId: model.itemId
                        title: model.title
                        version: model.version
                        linkDownload: model.linkDownload
                        bannerImage: model.bannerImage
                        imageDesc: model.imageDesc
                        controller: model.controller
                        unlisted: !model.listed
                    }
                }
            }
        }
    }

    // Darkens the lowest 30 % of the panel slightly towards its bottom edge.
    Rectangle {
        objectName: "bottomShade"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height * 0.3
        radius: 15
        enabled: false
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#00000000" }
            GradientStop { position: 1.0; color: "#33000000" }
        }
    }
}
