import QtQuick
import Mosswick

// The control at the foot of a card: "Install", the download's progress, or the installed item's
// actions. All state lives in the item's controller, which the home screen keeps (so an install
// goes on while its card is scrolled away); this only picks the face for the controller's state.
// A focus scope: its buttons take the keyboard focus, and the focus follows the face that shows.
FocusScope {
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
    // An uninstall is running: the installed actions give way to a busy note and take no presses.
    readonly property bool busy: installState === InstallRemoveController.Uninstalling
    readonly property string failureText: listener.failureText
    readonly property string installedVersion: listener.installedVersion
    readonly property bool hasUpdate: listener.hasUpdate

    // Moving the focus to another card is its section's: moveFocus(step, toLast) answers whether
    // there was a card `step` places away. rowStep is the cards per row (a grid's columns).
    property var moveFocus: null
    property int rowStep: 1

    signal installComplete()
    signal uninstallComplete()
    signal progress(real value)
    // One of the control's buttons took the keyboard focus: the card should be in view.
    signal focusEntered()

    implicitWidth: 290
    implicitHeight: 35
    activeFocusOnTab: false
    Accessible.role: Accessible.Grouping
    Accessible.name: "Install controls"

    // The focusable controls of the face that shows, in reading order.
    function focusables() {
        const found = []
        let next = root.nextItemInFocusChain(true)
        while (next && next !== root && contains(next) && found.indexOf(next) < 0) {
            found.push(next)
            next = next.nextItemInFocusChain(true)
        }
        return found
    }
    function contains(item) {
        for (let p = item; p; p = p.parent) {
            if (p === root)
                return true
        }
        return false
    }
    // Gives the keyboard focus to the face's first (or last) control; false when it has none.
    function focusControl(last) {
        const controls = focusables()
        if (controls.length === 0)
            return false
        controls[last ? controls.length - 1 : 0].forceActiveFocus(Qt.TabFocusReason)
        return true
    }
    function focusIsOnEdge(last) {
        const controls = focusables()
        return controls.length > 0 && controls[last ? controls.length - 1 : 0].activeFocus
    }
    onActiveFocusChanged: if (activeFocus) focusEntered()

    // The arrow keys move between cards (in a list, Left and Right between a card's own
    // buttons), and Tab past a card's last button goes on to the next card, which may not be made
    // yet while it is scrolled away.
    Keys.onPressed: event => {
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            return
        const across = rowStep > 1
        switch (event.key) {
        case Qt.Key_Up:
        case Qt.Key_Down:
            event.accepted = true
            step(event.key === Qt.Key_Up ? -rowStep : rowStep, false)
            break
        case Qt.Key_Left:
        case Qt.Key_Right:
            event.accepted = true
            if (across)
                step(event.key === Qt.Key_Left ? -1 : 1, false)
            else
                moveWithin(event.key === Qt.Key_Left ? -1 : 1)
            break
        case Qt.Key_Tab:
            if (focusIsOnEdge(true))
                event.accepted = step(1, false)
            break
        case Qt.Key_Backtab:
            if (focusIsOnEdge(false))
                event.accepted = step(-1, true)
            break
        }
    }
    function step(by, toLast) {
        return moveFocus !== null && moveFocus(by, toLast)
    }
    function moveWithin(by) {
        const controls = focusables()
        const at = controls.findIndex(item => item.activeFocus)
        const next = at + by
        if (at >= 0 && next >= 0 && next < controls.length)
            controls[next].forceActiveFocus(Qt.TabFocusReason)
    }

    // A face that changes under the focus (Install pressed, the download done) hands the focus on
    // to the new face's first control, so a keyboard user is not dropped out of the card.
    onInstallStateChanged: {
        if (activeFocus)
            Qt.callLater(() => { if (root && root.activeFocus) root.focusControl(false) })
        if (installState === InstallRemoveController.NotInstalled || downloading)
            focusWhenShown = false
    }

    // A pack uninstall from the keyboard hands the focus to the banner's "Undo". When the banner
    // goes (taken back, or its time up), the focus comes back to the card, unless it has gone on
    // to another control meanwhile (the banner's button lets it go as the banner closes).
    property bool undoFromKeyboard: false
    function focusLeftForBanner() {
        const focused = root.Window.activeFocusItem
        if (focused === null || !focused.activeFocusOnTab)
            return true
        for (let p = focused; p; p = p.parent) {
            if (String(p.objectName).startsWith("banner"))
                return true
        }
        return false
    }
    Connections {
        target: root.controller
        function onUninstallUndone() {
            if (root.undoFromKeyboard && root.focusLeftForBanner()) {
                root.focusWhenShown = true
                Qt.callLater(root.takePendingFocus)
            }
            root.undoFromKeyboard = false
        }
        function onCanUndoChanged() {
            if (root.controller.canUndo || !root.undoFromKeyboard)
                return
            // Taken back: the installed face takes the focus when it shows (above).
            Qt.callLater(() => {
                if (root && root.undoFromKeyboard && root.installState === InstallRemoveController.NotInstalled
                        && root.focusLeftForBanner())
                    root.focusControl(false)
                if (root && root.installState === InstallRemoveController.NotInstalled)
                    root.undoFromKeyboard = false
            })
        }
    }
    // The installed face fades in: its buttons take the focus once they show.
    property bool focusWhenShown: false
    function takePendingFocus() {
        if (root && root.focusWhenShown && root.installState === InstallRemoveController.Installed
                && root.focusControl(false))
            root.focusWhenShown = false
    }
    function uninstallPack() {
        root.undoFromKeyboard = root.activeFocus
        root.controller.handleUninstall(root.activeFocus)
    }

    // A plugin's removal brings the system's consent prompt: it is asked for first. The question
    // is made on its first use.
    property var uninstallQuestion: null
    function askToUninstallPlugin() {
        if (uninstallQuestion === null) {
            const component = Qt.createComponent("UninstallConfirmDialog.qml")
            if (component.status !== Component.Ready) {
                console.warn("The uninstall question could not be made: " + component.errorString())
                return
            }
            uninstallQuestion = component.createObject(root)
            uninstallQuestion.accepted.connect(() => root.controller.handleUninstall(false))
            // The focus goes back where it was when the question is answered.
            uninstallQuestion.closed.connect(() => {
                if (root.uninstallQuestion.returnFocusTo)
                    root.uninstallQuestion.returnFocusTo.forceActiveFocus(Qt.TabFocusReason)
                root.uninstallQuestion.returnFocusTo = null
            })
        }
        uninstallQuestion.itemTitle = root.controller.title
        uninstallQuestion.returnFocusTo = root.activeFocus ? root.Window.activeFocusItem : null
        uninstallQuestion.open()
    }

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

        Row {
            id: installFace
            anchors.centerIn: parent
            spacing: 8
            readonly property bool current: !root.installed
            opacity: current ? 1 : 0
            scale: current ? 1 : 0.8
            enabled: current
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 300 } }
            Behavior on scale { NumberAnimation { duration: 300 } }

            // The last attempt failed: the reason stays on the card until the next attempt.
            FailureMark {
                id: failureMark
                objectName: "failureMark"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.failureText !== ""
                reason: root.failureText
            }

            PrimaryButton {
                id: installButton
                objectName: "installFace"
                width: root.kind === ItemKind.Plugin ? 145
                       : Math.min(290, root.width) - (failureMark.visible ? failureMark.width + installFace.spacing : 0)
                height: 35
                text: root.failureText !== "" ? "Retry" : "Install"
                accessibleName: root.failureText !== "" ? "Retry install" : "Install"
                backgroundColor: "#A2EEE7"
                labelColor: "black"
                onClicked: root.controller.handleDownload()
            }
        }

        Loader {
            id: installedFace
            objectName: "installedFace"
            anchors.centerIn: parent
            readonly property bool current: root.installed && !root.busy
            active: root.installed || opacity > 0
            opacity: current ? 1 : 0
            scale: current ? 1 : 0.8
            enabled: current
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 300 } }
            Behavior on scale { NumberAnimation { duration: 300 } }
            sourceComponent: root.kind === ItemKind.Plugin ? pluginActions : packActions
            readonly property bool ready: current && visible && status === Loader.Ready
            onReadyChanged: if (ready && root.focusWhenShown) Qt.callLater(root.takePendingFocus)
        }

        // In place of the actions while they are away: the labels are never drawn over.
        Loader {
            objectName: "uninstallBusy"
            anchors.centerIn: parent
            active: root.busy
            visible: active
            sourceComponent: Row {
                spacing: 10
                Accessible.role: Accessible.StaticText
                Accessible.name: "Uninstalling…"
                Loading { width: 24; height: 24; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Uninstalling…"
                    color: "white"
                    font.family: Theme.buttonFontFamily
                    font.pixelSize: 12
                }
            }
        }
    }

    Component {
        id: pluginActions
        PluginActionButtons {
            updateAvailable: listener.hasUpdate
            onUpdateClicked: root.controller.handleUpdate()
            onUninstallClicked: root.askToUninstallPlugin()
        }
    }

    Component {
        id: packActions
        PackActionButtons {
            width: root.width
            updateAvailable: listener.hasUpdate
            onUpdateClicked: root.controller.handleUpdate()
            onUninstallClicked: root.uninstallPack()
        }
    }
}
