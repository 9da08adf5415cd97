import QtQuick
import Mosswick

// One pack: its banner over its install control, in a grey frame that does not change on hover.
HoverWidget {
    id: root

    required property var itemId
    required property string title
    required property string version
    required property string linkDownload
    required property string bannerImage
    // The pack's description from the catalogue, shown in its details.
    property string imageDesc: ""
    // The item's install controller, kept by the home screen beyond this card.
    required property InstallRemoveController controller
    property alias control: control
    // See InstallRemoveButton: the section moves the focus between its cards.
    property var moveFocus: null
    property int rowStep: 1
    // Installed earlier, no longer in the catalogue: it can only be uninstalled.
    property bool unlisted: false
    signal focusEntered()

    Accessible.role: Accessible.ListItem
    Accessible.name: unlisted ? title + ", no longer offered" : title

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    // The card takes the focus itself (its buttons keep theirs): Return opens its details, and
    // the arrows move between cards as from its buttons.
    activeFocusOnTab: true
    Accessible.onPressAction: openDetails()
    Keys.onPressed: event => {
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            return
        switch (event.key) {
        case Qt.Key_Return:
        case Qt.Key_Enter:
            event.accepted = true
            openDetails()
            break
        case Qt.Key_Up:
        case Qt.Key_Down:
            event.accepted = true
            if (root.moveFocus)
                root.moveFocus(event.key === Qt.Key_Up ? -root.rowStep : root.rowStep, false)
            break
        case Qt.Key_Left:
        case Qt.Key_Right:
            event.accepted = true
            if (root.moveFocus)
                root.moveFocus(event.key === Qt.Key_Left ? -1 : 1, false)
            break
        }
    }
    onActiveFocusChanged: if (activeFocus) focusEntered()
    FocusRing { targetRadius: 10 }
    TapHandler {
        onTapped: root.openDetails()
    }

    // Made when asked for: a list makes many cards and few of them are ever looked at closely.
    property ItemDetails details: null
    function openDetails() {
        if (details)
            return
        root.forceActiveFocus(Qt.OtherFocusReason)
        details = detailsPanel.createObject(root, { controller: root.controller, title: root.title,
                                                    description: root.imageDesc, returnFocusTo: root })
        details.closed.connect(() => {
            const closing = details
            details = null
            closing.destroy()
        })
        details.open()
    }
    Component {
        id: detailsPanel
        ItemDetails {}
    }

    // The card's fill; the banner's rounded corners are drawn in it.
    readonly property color cardColor: Theme.panel
    readonly property int bannerRadius: 6

    builder: Component {
        Rectangle {
            color: root.cardColor
            radius: 10
            border.color: Theme.grey
            border.width: 1
        }
    }

    Item {
        id: bannerArea
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: control.top
        anchors.margins: 6
        clip: true

        // Decoded at the size it is drawn on the screen's pixels, in steps so that resizing the
        // window does not decode it again for every pixel.
        readonly property size decodeSize: Qt.size(Math.ceil(width * Screen.devicePixelRatio / 32) * 32,
                                                   Math.ceil(height * Screen.devicePixelRatio / 32) * 32)

        Image {
            objectName: "banner"
            anchors.fill: parent
            // Not before the card has its size: a banner asked for at no size decodes whole.
            source: bannerArea.width > 0 && bannerArea.height > 0 ? ImageUtils.bannerSource(root.bannerImage) : ""
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            cache: true
            sourceSize: bannerArea.decodeSize
            Accessible.role: Accessible.Graphic
            Accessible.name: root.title
        }
    }

    // A pack the catalogue no longer lists has no banner: its folder's name says which it is.
    Column {
        objectName: "unlistedLabel"
        visible: root.unlisted
        anchors.centerIn: bannerArea
        width: bannerArea.width - 20
        spacing: 4
        Text {
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideMiddle
        }
        Text {
            width: parent.width
            text: "No longer offered"
            textFormat: Text.PlainText
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
        }
    }

    // Rounds the banner's corners: a frame in the card's colour whose inner edge is the banner's
    // rectangle with rounded corners. It stays inside the card's grey border.
    Rectangle {
        objectName: "bannerCorners"
        readonly property int frame: 4
        x: bannerArea.x - frame
        y: bannerArea.y - frame
        width: bannerArea.width + 2 * frame
        height: bannerArea.height + 2 * frame
        radius: root.bannerRadius + frame
        color: "transparent"
        border.color: root.cardColor
        border.width: frame
        antialiasing: true
    }

    InstallRemoveButton {
        id: control
        objectName: "installControl"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        height: 35
        controller: root.controller
        moveFocus: root.moveFocus
        rowStep: root.rowStep
        onFocusEntered: root.focusEntered()
    }

    // One white shimmer across the card when it first appears with its size.
    Item {
        id: shimmerArea
        anchors.fill: parent
        clip: true
        enabled: false
        property bool played: false
        onWidthChanged: {
            if (width > 0 && !played) {
                played = true
                sweep.start()
            }
        }
        Rectangle {
            id: shimmer
            width: shimmerArea.width / 2
            height: shimmerArea.height * 2
            y: -shimmerArea.height / 2
            rotation: 20
            x: -width * 2
            visible: sweep.running
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: "#00FFFFFF" }
                GradientStop { position: 0.5; color: "#40FFFFFF" }
                GradientStop { position: 1.0; color: "#00FFFFFF" }
            }
        }
        NumberAnimation {
            id: sweep
            target: shimmer
            property: "x"
            from: -shimmer.width * 2
            to: shimmerArea.width + shimmer.width
            duration: 2000
        }
    }
}
