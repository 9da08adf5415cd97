import QtQuick
import Mosswick

// The pack grid with its search box. Its grid is the home screen's pack-grid scroll position.
GradientBackground {
    id: root

    property CatalogueList packs
    property alias model: sectionModel
    // How the home screen's loads stand ("loading", "failed", "loaded") and how to load again.
    property string loadState: "loading"
    signal retryRequested()
    property alias grid: grid

    Accessible.role: Accessible.Pane
    Accessible.name: "Packs"

    function filterPacks(text) { sectionModel.filter(text) }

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
            anchors.fill: parent
            visible: sectionModel.fullCount > 0
            opacity: visible ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 1200 } }

            GridView {
                id: grid
                objectName: "packGrid"
                clip: true
                model: sectionModel
                boundsBehavior: Flickable.StopAtBounds
                cellWidth: Math.floor(width / 3)
                cellHeight: cellWidth * 233 / 286
                cacheBuffer: 0
                Accessible.role: Accessible.List
                Accessible.name: "Pack grid"
                delegate: Item {
                    required property var model
                    width: grid.cellWidth
                    height: grid.cellHeight
                    PackItem {
                        anchors.fill: parent
                        anchors.margins: 6
                        itemId: model.itemId
                        title: model.title
                        version: model.version
                        linkDownload: model.linkDownload
                        bannerImage: model.bannerImage
                        controller: model.controller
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
