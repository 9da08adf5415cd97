import QtQuick
import Mosswick

// What a section without cards shows: the busy indicator while a load is in flight, a failed
// load with a way to try again, or a catalogue that holds nothing for this section.
Item {
    id: root

    // "loading", "failed" or "loaded", as the home screen reports its loads.
    property string loadState: "loading"
    signal retryClicked()

    Loading {
        objectName: "loading"
        anchors.centerIn: parent
        visible: root.loadState === "loading"
    }

    Column {
        objectName: "statusMessage"
        anchors.centerIn: parent
        width: Math.min(parent.width, 320)
        spacing: 12
        visible: root.loadState !== "loading"

        Text {
            objectName: "statusText"
            width: parent.width
            text: root.loadState === "failed" ? "Could not load the catalogue." : "Nothing here yet."
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        PrimaryButton {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.loadState === "failed"
            width: 120
            height: 35
            text: "Retry"
            onClicked: root.retryClicked()
        }
    }
}
