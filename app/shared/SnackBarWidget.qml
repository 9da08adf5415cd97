import QtQuick
import Mosswick

// One notification banner. It slides down and fades in over 500 ms; when `closing` becomes true
// it plays the same movement backwards and then emits closed().
Item {
    id: root

    property string message
    property color bannerColor: NotificationCenter.infoColor
    property bool closing: false
    // The label of the banner's one action; no action button when empty.
    property string actionLabel: ""
    // The action button takes the keyboard focus as the banner shows.
    property bool takesFocus: false
    signal closeClicked()
    signal actionClicked()
    // The slide-out has ended: the holder may take the banner away.
    signal closed()

    implicitHeight: panel.height
    height: implicitHeight
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    onClosingChanged: if (closing) slideOut.start()
    Component.onCompleted: if (takesFocus && actionLabel !== "") actionButton.forceActiveFocus(Qt.TabFocusReason)

    // The banner slides out from under its own top edge, solid all the way: nothing behind it
    // (the header, a focus ring) shows through while it moves. Room is left for the shadow.
    Item {
        id: reveal
        readonly property int shadowRoom: 8
        x: -shadowRoom
        y: -shadowRoom
        width: root.width + 2 * shadowRoom
        height: panel.height + 2 * shadowRoom
        clip: true

        Item {
            id: panel
            objectName: "bannerPanel"
            x: reveal.shadowRoom
            y: reveal.shadowRoom
            width: root.width
            height: Math.max(56, content.implicitHeight + 24)
            transform: Translate { id: shift; y: -panel.height - reveal.shadowRoom }

            // A soft shadow: a few widening, fading outlines under the panel.
            Repeater {
                model: 3
                Rectangle {
                    required property int index
                    anchors.fill: parent
                    anchors.margins: -(index + 1) * 2
                    anchors.topMargin: -(index + 1) * 2 + 3
                    radius: 12 + (index + 1) * 2
                    color: Qt.rgba(0, 0, 0, 0.12 - index * 0.03)
                }
            }

            Rectangle {
                anchors.fill: parent
                radius: 12
                border.width: 1
                border.color: Qt.lighter(root.bannerColor, 1.35)
                gradient: Gradient {
                    GradientStop { position: 0.0; color: Qt.lighter(root.bannerColor, 1.12) }
                    GradientStop { position: 1.0; color: root.bannerColor }
                }
            }

            // The banner is solid: clicks and hovering stop here instead of reaching what lies below.
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.AllButtons
                onWheel: wheel => wheel.accepted = true
            }

            Row {
                id: content
                anchors.verticalCenter: parent.verticalCenter
                x: 16
                width: parent.width - 2 * x
                spacing: 12

                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    sourceSize: Qt.size(48, 48)
                    source: "qrc:/qt/qml/Mosswick/shared/icons/bell-white.svg"
                }
                Text {
                    objectName: "messageText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: content.width - 24 - closeButton.width - 2 * content.spacing
                           - (actionButton.visible ? actionButton.width + content.spacing : 0)
                    text: root.message
                    textFormat: Text.PlainText
                    color: "white"
                    wrapMode: Text.Wrap
                    font.family: Theme.buttonFontFamily
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }
                PrimaryButton {
                    id: actionButton
                    objectName: "actionButton"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.actionLabel !== ""
                    width: 72
                    height: 32
                    text: root.actionLabel
                    backgroundColor: Qt.darker(root.bannerColor, 1.3)
                    labelColor: "white"
                    enabled: !root.closing
                    onClicked: root.actionClicked()
                }
                IconButton {
                    id: closeButton
                    objectName: "closeButton"
                    anchors.verticalCenter: parent.verticalCenter
                    iconSize: 20
                    source: "qrc:/qt/qml/Mosswick/shared/icons/close-white.svg"
                    accessibleName: "Close notification"
                    enabled: !root.closing
                    onClicked: root.closeClicked()
                }
            }
        }
    }

    NumberAnimation {
        running: true
        target: shift; property: "y"; to: 0; duration: 500; easing.type: Easing.OutCubic
    }

    SequentialAnimation {
        id: slideOut
        NumberAnimation {
            target: shift; property: "y"; to: -panel.height - reveal.shadowRoom; duration: 500; easing.type: Easing.InCubic
        }
        ScriptAction {
            script: root.closed()
        }
    }
}
