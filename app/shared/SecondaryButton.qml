import QtQuick
import Mosswick

// The quieter button: always on the control surface with a white label.
PrimaryButton {
    backgroundColor: Theme.surface
    labelColor: "white"
}
