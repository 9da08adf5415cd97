import QtQuick
import QtQuick.Controls.Basic
import Mosswick

// The head of a home-screen section: its title, and a search box that reports every change.
GradientBackground {
    id: root

    property string title
    // The whole current search text, after every change.
    signal searchEdited(string text)
    property alias searchText: field.text
    // What a screen reader calls the search field: "Search plugins", "Search packs".
    property string searchName: "Search " + title.toLowerCase()
    // How many of the section's installed items have an update, and whether they are being updated.
    property int updateCount: 0
    property bool updatingAll: false
    // The installed view's switch.
    property bool installedOnly: false
    signal updateAllClicked()
    signal installedToggled(bool on)

    function focusSearch() {
        field.forceActiveFocus(Qt.ShortcutFocusReason)
        field.selectAll()
    }

    withoutGradient: true
    height: 75
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    Row {
        id: titleRow
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            radius: 5
            color: Theme.accent
        }

        Text {
            text: root.title
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.Black
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    Row {
        objectName: "sectionActions"
        anchors.left: titleRow.right
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Text {
            objectName: "updateCountText"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.updateCount > 0
            text: "Updates (" + root.updateCount + ")"
            textFormat: Text.PlainText
            color: Theme.accent
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        SecondaryButton {
            objectName: "updateAllButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 110
            height: 32
            visible: root.updateCount > 0 || root.updatingAll
            enabled: !root.updatingAll
            text: root.updatingAll ? "Updating…" : "Update all"
            accessibleName: root.updatingAll ? "Updating all " + root.title.toLowerCase()
                                             : "Update all " + root.title.toLowerCase()
            onClicked: root.updateAllClicked()
        }

        SecondaryButton {
            objectName: "installedToggle"
            anchors.verticalCenter: parent.verticalCenter
            width: 90
            height: 32
            text: "Installed"
            backgroundColor: root.installedOnly ? Theme.accent : Theme.surface
            labelColor: root.installedOnly ? "black" : "white"
            accessibleName: "Show installed " + root.title.toLowerCase() + " only"
            Accessible.role: Accessible.CheckBox
            Accessible.checkable: true
            Accessible.checked: root.installedOnly
            onClicked: root.installedToggled(!root.installedOnly)
        }
    }

    Rectangle {
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        width: 260
        height: 38
        radius: 19
        color: Theme.surface

        FocusRing {
            targetRadius: 19
            shown: field.activeFocus
        }

        Image {
            id: searchIcon
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            sourceSize: Qt.size(36, 36)
            source: "qrc:/qt/qml/Mosswick/shared/icons/search-accent.svg"
        }

        TextField {
            id: field
            objectName: "searchField"
            anchors.left: searchIcon.right
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            placeholderText: " Search"
            placeholderTextColor: Theme.mutedText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 12
            background: null
            selectByMouse: true
            Accessible.role: Accessible.EditableText
            Accessible.name: root.searchName
            onTextChanged: root.searchEdited(text)
            // Escape empties a search; in an empty field it is left to whoever else wants it.
            Keys.onEscapePressed: event => {
                event.accepted = text !== ""
                if (event.accepted)
                    clear()
            }
        }
    }
}
