import QtQuick
import Mosswick
import "../../shared" as Shared

// The control at the foot of a card: "Install", the download's progress, or the installed item's
// actions. All state lives in the controller; this only picks the face.
Item {
    id: root

    property alias itemId: ctl.itemId
    property alias version: ctl.version
    property alias linkDownload: ctl.linkDownload
    property alias type: ctl.type
    property alias controller: ctl
    // "install", "progress" or "installed"
    readonly property string face: ctl.isDownloading ? "progress"
                                   : ctl.isInstalled ? "installed" : "install"

    signal installComplete()
    signal uninstallComplete()
    signal progress(real value)

    implicitWidth: 290
    implicitHeight: 35
    activeFocusOnTab: false
    Accessible.role: Accessible.Grouping
    Accessible.name: "Install controls"

    InstallRemoveController {
        id: ctl
        notifications: NotificationCenter
        onInstallComplete: root.installComplete()
        onUninstallComplete: root.uninstallComplete()
        onProgressReported: value => root.progress(value)
    }

    Shared.LoadingButton {
        objectName: "progressFace"
        anchors.centerIn: parent
        width: Math.min(290, root.width)
        visible: root.face === "progress"
        downloading: visible
        progress: ctl.progress
        cancelAction: () => ctl.handleCancel()
    }

    // The install and installed faces cross-fade with a scale; the progress face just appears.
    Item {
        id: settled
        anchors.centerIn: parent
        width: parent.width
        height: parent.height
        visible: root.face !== "progress"

        Shared.PrimaryButton {
            id: installButton
            objectName: "installFace"
            anchors.centerIn: parent
            width: ctl.type === "plugin" ? 145 : Math.min(290, root.width)
            height: 35
            text: "Install"
            backgroundColor: "#A2EEE7"
            labelColor: "black"
            pressAction: () => ctl.handleDownload()
            readonly property bool current: !ctl.isInstalled
            opacity: current ? 1 : 0
            scale: current ? 1 : 0.8
            enabled: current
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 300 } }
            Behavior on scale { NumberAnimation { duration: 300 } }
        }

        Loader {
            id: installedFace
            objectName: "installedFace"
            anchors.centerIn: parent
            readonly property bool current: ctl.isInstalled
            opacity: current ? 1 : 0
            scale: current ? 1 : 0.8
            enabled: current
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 300 } }
            Behavior on scale { NumberAnimation { duration: 300 } }
            sourceComponent: ctl.type === "plugin" ? pluginActions : packActions
        }
    }

    Component {
        id: pluginActions
        Shared.PluginActionButtons {
            updateAvailable: ctl.hasUpdate
            updateAction: () => ctl.handleUpdate()
            uninstallAction: () => ctl.handleUninstall()
        }
    }

    Component {
        id: packActions
        Shared.PackActionButtons {
            width: root.width
            updateAvailable: ctl.hasUpdate
            updateAction: () => ctl.handleUpdate()
            uninstallAction: () => ctl.handleUninstall()
        }
    }
}
