import QtQuick

// The shell's one route: replace() puts a new screen in place of the current one, which is
// destroyed, and fades the new one in. There is no way back. A screen is given as a Component or
// as the address of its QML file; an address is compiled only when the screen is first shown, so
// start-up does not load the screens it does not show.
Item {
    id: navigator

    property Item current: null

    function replace(screen, properties) {
        const component = typeof screen.createObject === "function" ? screen : Qt.createComponent(screen)
        const next = component.createObject(navigator, properties || {})
        if (next === null) {
            console.warn("A screen could not be created: " + component.errorString())
            return
        }
        next.anchors.fill = navigator
        next.opacity = 0
        const previous = current
        current = next
        if (previous !== null)
            previous.destroy()
        fadeIn.target = next
        fadeIn.restart()
    }

    NumberAnimation {
        id: fadeIn
        property: "opacity"
        from: 0
        to: 1
        duration: 300
        easing.type: Easing.OutCubic
    }
}
