import QtQuick
import QtTest
import Mosswick

TestCase {
    name: "UpdatePrompt"
    when: windowShown
    visible: true
    width: 900
    height: 700

    Component {
        id: prompt
        UpdatePrompt {
            controller: QtObject {
                property int state: SelfUpdateController.ReadyToInstall
                property string newVersion: "2.0.0"
                property string releaseNotes: ""
                property real progress: 1
                property string errorText: ""
            }
        }
    }

    function cleanup() { NotificationCenter.clear() }

    // Where the update is only put in a folder, the user is told where and what to do next.
    function test_handOverWithoutInstallerSaysWhatHappened() {
        const dialog = createTemporaryObject(prompt, this)
        dialog.handOver.handedOver("The update was downloaded to /tmp/x/Mosswick-2.0.0.tar.gz and its folder opened.")
        compare(NotificationCenter.rowCount(), 1)
        compare(NotificationCenter.data(NotificationCenter.index(0, 0), NotificationCenter.MessageRole),
                "The update was downloaded to /tmp/x/Mosswick-2.0.0.tar.gz and its folder opened.")
    }

    // A controller that is not a verified download is refused, and the prompt shows why.
    function test_unverifiedIsRefused() {
        const dialog = createTemporaryObject(prompt, this)
        verify(!dialog.handOver.handOver(dialog.controller))
        compare(dialog.handOverError, "The update has not been verified and will not be started.")
        compare(NotificationCenter.rowCount(), 0)
    }
}
