import QtQuick
import QtTest
import Mosswick

TestCase {
    name: "ActionButtons"
    when: windowShown
    // A TestCase is invisible by default; the components under test need a visible parent.
    visible: true
    width: 500
    height: 100

    Component { id: pluginComponent; PluginActionButtons {} }
    Component { id: packComponent; PackActionButtons { width: 400 } }

    function test_labelsAndDot_data() {
        return [
            { tag: "plugin with update", component: pluginComponent, update: true, label: "Update", uninstall: "Uninstall", width: 145 },
            { tag: "plugin up to date", component: pluginComponent, update: false, label: "Up to date", uninstall: "Uninstall", width: 145 },
            { tag: "pack with update", component: packComponent, update: true, label: "Update", uninstall: "Uninstall", width: 116 },
            { tag: "pack updated", component: packComponent, update: false, label: "Updated", uninstall: "Uninstall", width: 116 }
        ]
    }

    function test_labelsAndDot(data) {
        const buttons = createTemporaryObject(data.component, this, { updateAvailable: data.update })
        const update = findChild(buttons, "updateButton")
        compare(update.text, data.label)
        compare(update.width, data.width)
        compare(update.height, 35)
        verify(update.enabled, "the update button stays enabled without an update")
        compare(findChild(buttons, "updateIndicator").item !== null, data.update)
        compare(findChild(buttons, "uninstallButton").Accessible.name, data.uninstall)
    }

    function test_actions_data() {
        return [
            { tag: "plugin", component: pluginComponent },
            { tag: "pack", component: packComponent }
        ]
    }

    function test_actions(data) {
        const calls = []
        const buttons = createTemporaryObject(data.component, this, { updateAvailable: false })
        buttons.updateClicked.connect(() => calls.push("update"))
        buttons.uninstallClicked.connect(() => calls.push("uninstall"))
        mouseClick(findChild(buttons, "updateButton"))
        mouseClick(findChild(buttons, "uninstallButton"))
        compare(calls, ["update", "uninstall"])
    }
}
