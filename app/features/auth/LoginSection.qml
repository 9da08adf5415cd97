import QtQuick
import Mosswick

// The login screen's rounded panel; its call to action slides in from the right over a second.
Rectangle {
    id: section

    property bool waitingForBrowser: false
    signal logInRequested()
    signal createAccountRequested()
    signal backRequested()

    radius: 16
    color: Theme.panel
    clip: true

    LoginCTA {
        id: cta
        anchors.verticalCenter: parent.verticalCenter
        onLogInRequested: section.logInRequested()
        onCreateAccountRequested: section.createAccountRequested()
        onBackRequested: section.backRequested()
        waitingForBrowser: section.waitingForBrowser
        x: (section.width - width) / 2 + slide
        property real slide: section.width

        NumberAnimation on slide {
            from: section.width
            to: 0
            duration: 1000
            easing.type: Easing.OutCubic
            running: true
        }
    }
}
