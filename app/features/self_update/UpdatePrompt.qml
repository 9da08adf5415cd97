import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Mosswick

// The prompt that offers a newer version: its number, its notes, and "Later" or "Update now".
Popup {
    id: root

    required property var controller
    property color backgroundColor: "#161616"
    property color accentColor: "#A2EEE7"
    readonly property int state: controller ? controller.state : SelfUpdateController.Checking
    readonly property bool busy: state === SelfUpdateController.Downloading
    property string handOverError
    property alias handOver: handOver

    // "0.0.2+2" reads as "0.0.2 (build 2)".
    function shownVersion(version) {
        const text = version || ""
        const plus = text.indexOf("+")
        return plus < 0 ? text : text.substring(0, plus) + " (build " + text.substring(plus + 1) + ")"
    }
    function shownSize(bytes) {
        if (bytes === undefined || bytes < 0)
            return ""
        return bytes >= 1048576 ? (bytes / 1048576).toFixed(1) + " MB" : Math.max(1, Math.round(bytes / 1024)) + " KB"
    }

    modal: true
    focus: true
    closePolicy: busy ? Popup.NoAutoClose : Popup.CloseOnEscape
    parent: T.Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: 420
    padding: 24
    InstallerHandOver {
        id: handOver
        onFailed: text => root.handOverError = text
        onHandedOver: text => NotificationCenter.showSnackBarInfo(text)
    }

    onStateChanged: {
        // A new attempt forgets why the last hand-over failed.
        if (state === SelfUpdateController.Downloading)
            handOverError = ""
        if (state === SelfUpdateController.ReadyToInstall && visible && handOver.handOver(controller))
            close()
    }

    background: Rectangle {
        color: root.backgroundColor
        radius: 12
        border.color: root.accentColor
        border.width: 1
    }

    contentItem: Column {
        spacing: 14
        Accessible.role: Accessible.Dialog
        Accessible.name: "Update available"

        Text {
            objectName: "promptTitle"
            width: parent.width
            text: "A new version of Mosswick is available"
            color: root.accentColor
            font.family: Theme.buttonFontFamily
            font.pixelSize: 16
            font.weight: Font.Bold
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "promptVersion"
            width: parent.width
            wrapMode: Text.Wrap
            readonly property string current: root.controller && root.controller.currentVersion
                                              ? root.shownVersion(root.controller.currentVersion) : ""
            readonly property string size: root.controller ? root.shownSize(root.controller.downloadSize) : ""
            text: (current !== "" ? "Version " + current + " → " : "Version ")
                  + root.shownVersion(root.controller ? root.controller.newVersion : "")
                  + (size !== "" ? " · download " + size : "")
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.buttonFontFamily
            font.pixelSize: 13
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "promptNotes"
            width: parent.width
            text: root.controller ? root.controller.releaseNotes : ""
            textFormat: Text.PlainText
            color: "white"
            wrapMode: Text.WordWrap
            font.family: Theme.buttonFontFamily
            font.pixelSize: 12
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        LoadingButton {
            objectName: "updateProgress"
            visible: root.busy
            downloading: root.busy
            progress: root.controller ? root.controller.progress : 0
            width: parent.width
        }
        Text {
            id: errorLabel
            objectName: "promptError"
            width: parent.width
            visible: text !== ""
            text: root.handOverError !== "" ? root.handOverError
                  : root.state === SelfUpdateController.Failed && root.controller ? root.controller.errorText : ""
            textFormat: Text.PlainText
            color: "#FF8A80"
            wrapMode: Text.WordWrap
            font.family: Theme.buttonFontFamily
            font.pixelSize: 12
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        // While it downloads there is nothing to choose: the buttons go until it ends.
        Row {
            anchors.right: parent.right
            spacing: 10
            visible: !root.busy
            SecondaryButton {
                objectName: "laterButton"
                width: 120
                height: 35
                text: "Later"
                enabled: !root.busy
                onClicked: { root.controller.dismiss(); root.close() }
            }
            PrimaryButton {
                objectName: "updateNowButton"
                width: 120
                height: 35
                text: root.state === SelfUpdateController.Failed ? "Try again" : "Update now"
                backgroundColor: root.accentColor
                labelColor: "black"
                enabled: !root.busy
                onClicked: root.controller.startUpdate()
            }
        }
    }
}
