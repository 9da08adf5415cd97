import QtQuick
import Mosswick

// The footer's buttons for a signed-in user: "Get more", "Refresh" and the user button.
Row {
    // The footer whose user and actions these buttons show.
    property Item footer

    spacing: 12

    PrimaryButton {
        objectName: "getMoreButton"
        width: 120
        height: 40
        text: "Get more"
        backgroundColor: Theme.accent
        labelColor: "black"
        pressAction: footer ? footer.getMoreAction : undefined
    }
    SecondaryButton {
        objectName: "refreshButton"
        width: 120
        height: 40
        text: "Refresh"
        pressAction: footer ? footer.refreshAction : undefined
    }
    UserWelcomeButton {
        objectName: "userButton"
        userName: footer ? footer.userName : ""
        accountAction: footer ? footer.accountAction : undefined
        logoutAction: footer ? footer.logoutAction : undefined
        tutorialAction: footer ? footer.tutorialAction : undefined
    }
}
