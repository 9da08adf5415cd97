import QtQuick

// The bare main window; its content grows with the screens.
Window {
    id: window
    title: "Mosswick"
    width: 900
    height: 710
    minimumWidth: 900
    minimumHeight: 710
    visible: true
    color: "#161616"
}
