import QtQuick
import Mosswick

// The control at the foot of a card: "Install", the download's progress, or the installed item's
// actions. All state lives in the item's controller, which the home screen keeps (so an install
// goes on while its card is scrolled away); this only picks the face for the controller's state.
Item {
    id: root

    property InstallRemoveController controller
    readonly property int kind: listener.kind
    readonly property int installState: listener.state
    readonly property bool downloading: installState === InstallRemoveController.Installing
                                        || installState === InstallRemoveController.Updating
    // The installed actions belong to the item, also while it is updated or removed.
    readonly property bool installed: installState === InstallRemoveController.Installed
                                      || installState === InstallRemoveController.Updating
                                      || installState === InstallRemoveController.Uninstalling
    // An uninstall is running: the installed actions are dimmed, take no presses and show a spinner.
    readonly property bool busy: installState === InstallRemoveController.Uninstalling

    signal installComplete()
    signal uninstallComplete()
    signal progress(real value)

    implicitWidth: 290
    implicitHeight: 35
    activeFocusOnTab: false
    Accessible.role: Accessible.Grouping
    Accessible.name: "Install controls"

    // Only while the card is shown; a card made later hears nothing of earlier completions.
    InstallListener {
        id: listener
        controller: root.controller
        onInstallComplete: root.installComplete()
        onUninstallComplete: root.uninstallComplete()
        onProgressReported: value => root.progress(value)
    }

    // Faces are made only while they show: a card is cheap to make, and a list makes many.
    Loader {
        id: progressFace
        objectName: "progressFace"
        anchors.centerIn: parent
        width: Math.min(290, root.width)
        height: 35
        active: root.downloading
        visible: active
        sourceComponent: LoadingButton {
            focusable: false
            downloading: true
            progress: listener.progress
            onCancelClicked: root.controller.handleCancel()
        }
    }

    // The install and installed faces cross-fade with a scale; the progress face just appears.
    Item {
        id: settled
        anchors.centerIn: parent
        width: parent.width
        height: parent.height
        visible: !root.downloading

        PrimaryButton {
            id: installButton
            objectName: "installFace"
            anchors.centerIn: parent
            width: root.kind === ItemKind.Plugin ? 145 : Math.min(290, root.width)
            height: 35
            text: "Install"
            focusable: false
            backgroundColor: "#A2EEE7"
            labelColor: "black"
            onClicked: root.controller.handleDownload()
            readonly property bool current: !root.installed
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
            readonly property bool current: root.installed
            active: current || opacity > 0
            opacity: current ? (root.busy ? 0.4 : 1) : 0
            scale: current ? 1 : 0.8
            enabled: current && !root.busy
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 300 } }
            Behavior on scale { NumberAnimation { duration: 300 } }
            sourceComponent: root.kind === ItemKind.Plugin ? pluginActions : packActions
        }

        Loader {
            objectName: "uninstallBusy"
            anchors.centerIn: parent
            active: root.busy
            visible: active
            sourceComponent: Loading { width: 30; height: 30 }
        }
    }

    Component {
        id: pluginActions
        PluginActionButtons {
            updateAvailable: listener.hasUpdate
            onUpdateClicked: root.controller.handleUpdate()
            onUninstallClicked: root.controller.handleUninstall()
        }
    }

    Component {
        id: packActions
        PackActionButtons {
            width: root.width
            updateAvailable: listener.hasUpdate
            onUpdateClicked: root.controller.handleUpdate()
            onUninstallClicked: root.controller.handleUninstall()
        }
    }
}
