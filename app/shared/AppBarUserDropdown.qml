import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Mosswick

// "Welcome, <name>" with a menu of account actions just below it.
T.AbstractButton {
    id: root

    property string userName
    // The entries' labels, in order; choosing one emits chosen() with its index.
    property var entries: []
    readonly property alias menu: menu
    signal chosen(int index)

    implicitWidth: content.implicitWidth + 16
    implicitHeight: 40
    hoverEnabled: true
    // Tab reaches it (a click does not take the focus); Space presses it, and so does Return.
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: "Welcome, " + userName
    Accessible.onPressAction: clicked()

    background: Rectangle {
        radius: 8
        color: root.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
    }

    contentItem: Row {
        id: content
        leftPadding: 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Welcome, "
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.userName
            textFormat: Text.PlainText
            color: Theme.highlightName
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            sourceSize: Qt.size(44, 44)
            source: "qrc:/qt/qml/Mosswick/shared/icons/arrow-down-white.svg"
        }
    }

    onClicked: menu.open()

    FocusRing {}

    Menu {
        id: menu
        // Opened from the keyboard: closing it (Escape) gives the focus back to this button.
        property bool focusBack: false
        onAboutToShow: focusBack = root.activeFocus
        onClosed: if (focusBack) root.forceActiveFocus(Qt.TabFocusReason)
        y: root.height
        background: Rectangle {
            implicitWidth: 180
            radius: 8
            color: Theme.panel
        }

        Instantiator {
            model: root.entries
            delegate: MenuItem {
                required property int index
                required property var modelData
                text: modelData
                font.family: Theme.buttonFontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
                Accessible.role: Accessible.MenuItem
                Accessible.name: text
                focusPolicy: Qt.TabFocus
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: Text {
                    text: parent.text
                    textFormat: Text.PlainText
                    font: parent.font
                    color: "white"
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    color: parent.highlighted ? Theme.surface : "transparent"
                    FocusRing { target: parent.parent; targetRadius: 0; x: 2; y: 2; width: parent.width - 4; height: parent.height - 4 }
                }
                onTriggered: root.chosen(index)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
