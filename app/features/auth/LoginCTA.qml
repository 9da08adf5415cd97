import QtQuick
import Mosswick

// The call to action in the middle of the login panel; after "Log in with browser" it says that
// the sign-in goes on in the browser, with a way to open it again and a way back.
Rectangle {
    id: cta

    property bool waitingForBrowser: false
    signal logInRequested()
    signal createAccountRequested()
    signal backRequested()

    // A keyboard user stays on the box when its face changes under the focus.
    onWaitingForBrowserChanged: {
        const focused = Window.activeFocusItem
        for (let p = focused; p; p = p.parent) {
            if (p === cta) {
                (waitingForBrowser ? openAgain : logIn).forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
    }

    width: 280
    height: 200
    radius: 12
    // The dark box: darker than the panel it sits on, so that it shows.
    color: Theme.background

    Column {
        objectName: "startFace"
        anchors.centerIn: parent
        spacing: 22
        visible: !cta.waitingForBrowser

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Welcome!"
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.bold: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        PrimaryButton {
            id: logIn
            objectName: "logInButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 220
            height: 30
            text: "Log in with browser"
            onClicked: cta.logInRequested()

            // A light sheen that sweeps across the button once when the screen is shown; clipped
            // on its own, so the focus ring outside the button still shows.
            Item {
                anchors.fill: parent
                clip: true
                Rectangle {
                    id: sheen
                    width: 40
                    height: parent.height
                    opacity: 0.35
                    x: -width
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0.0; color: "transparent" }
                        GradientStop { position: 0.5; color: "white" }
                        GradientStop { position: 1.0; color: "transparent" }
                    }
                    NumberAnimation on x {
                        from: -sheen.width
                        to: logIn.width
                        duration: 5000
                        running: true
                    }
                }
            }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            Text {
                text: "No Account? "
                color: "white"
                font.family: Theme.buttonFontFamily
                font.pixelSize: 12
            }
            Text {
                objectName: "createOneLink"
                text: "Create One"
                color: Theme.accent
                font.family: Theme.buttonFontFamily
                font.pixelSize: 12
                Accessible.role: Accessible.Link
                Accessible.name: text
                Accessible.onPressAction: cta.createAccountRequested()
                activeFocusOnTab: true
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        event.accepted = true
                        cta.createAccountRequested()
                    }
                }
                FocusRing { targetRadius: 2 }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: cta.createAccountRequested()
                }
            }
        }
    }
    Column {
        objectName: "waitingFace"
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 14
        visible: cta.waitingForBrowser

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Continue in your browser"
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.bold: true
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "waitingText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Sign-in continues in the browser. Mosswick opens your account when it is done."
            color: Theme.mutedText
            font.family: Theme.buttonFontFamily
            font.pixelSize: 11
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        PrimaryButton {
            id: openAgain
            objectName: "openBrowserAgainButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 220
            height: 30
            text: "Open the browser again"
            onClicked: cta.logInRequested()
        }
        Text {
            objectName: "backLink"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Back"
            color: Theme.accent
            font.family: Theme.buttonFontFamily
            font.pixelSize: 12
            Accessible.role: Accessible.Link
            Accessible.name: "Back"
            Accessible.onPressAction: cta.backRequested()
            activeFocusOnTab: visible
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    event.accepted = true
                    cta.backRequested()
                }
            }
            FocusRing { targetRadius: 2 }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: cta.backRequested()
            }
        }
    }
}
