import QtQuick
import Mosswick

// The progress of a download, with the cross that cancels it.
Item {
    id: root

    // The cross (or the bar, pressed by assistive technology) asks to cancel.
    signal cancelClicked()

    // A fraction from 0 to 1; values outside are clamped.
    property real progress: 0
    property bool downloading: false
    // The cross takes Tab focus.
    property bool focusable: true
    readonly property real shownProgress: Math.max(0, Math.min(1, isNaN(progress) ? 0 : progress))
    readonly property string percentText: (shownProgress * 100).toFixed(1) + " %"

    width: 290
    height: 35
    // One control for screen readers, named after its state; the cross inside it cancels.
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Downloading, " + percentText

    PrimaryButton {
        id: base
        anchors.fill: parent
        accessibleName: ""
        Accessible.ignored: true
        focusable: false
        onClicked: root.cancelClicked()
        scale: root.downloading ? 0.95 : 1.0
        Behavior on scale { NumberAnimation { duration: 1000 } }
    }

    // The bar takes the clicks so that only the cross cancels.
    MouseArea {
        anchors.fill: parent
    }

    Item {
        id: fill
        objectName: "progressFill"
        height: parent.height
        width: parent.width * root.shownProgress
        clip: true
        // Each step glides; the last one lands at once, so "100.0 %" never shows a bar still
        // catching up with earlier steps.
        Behavior on width {
            enabled: root.shownProgress < 1
            NumberAnimation { duration: 500 }
        }

        // A horizontal gradient turned on its side, wide enough to cover the bar when rotated.
        Rectangle {
            anchors.centerIn: parent
            width: root.width * 1.2
            height: root.width * 1.2
            rotation: 45
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: Qt.rgba(0.09, 0.765, 0.416, 0.65) }
                GradientStop { position: 0.5; color: Theme.progressGreen }
                GradientStop { position: 1.0; color: Qt.rgba(0.09, 0.765, 0.416, 0.65) }
            }
        }
    }

    Text {
        objectName: "percentText"
        anchors.centerIn: parent
        text: root.percentText
        textFormat: Text.PlainText
        // Dark: white on the light accent and on the green fill reads at under 2.5:1.
        color: "black"
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.weight: Font.Bold
        NumberAnimation on scale { from: 0.8; to: 1.0; duration: 500 }
    }

    IconButton {
        objectName: "cancelButton"
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        iconSize: 14
        // A dark disc under the white cross: it reads on the pale accent and on the green fill.
        radius: 11
        backgroundColor: Qt.rgba(0, 0, 0, 0.6)
        hoverColor: Qt.rgba(0, 0, 0, 0.8)
        source: "qrc:/qt/qml/Mosswick/shared/icons/close-white.svg"
        accessibleName: "Cancel download"
        focusable: root.focusable
        onClicked: root.cancelClicked()
        opacity: root.downloading ? 1 : 0
        enabled: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
}
