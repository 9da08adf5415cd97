import QtQuick
import Mosswick

// The footer's buttons for a signed-in user: "Get more", "Refresh" and the user button.
Row {
    // The footer whose user these buttons show and whose signals they raise.
    property Item footer

    spacing: 12

    PrimaryButton {
        objectName: "getMoreButton"
        width: 120
        height: 40
        text: "Get more"
        backgroundColor: Theme.accent
        labelColor: "black"
        onClicked: if (footer) footer.getMoreRequested()
    }
    SecondaryButton {
        objectName: "refreshButton"
        width: 120
        height: 40
        text: "Refresh"
        onClicked: if (footer) footer.refreshRequested()
    }
    UserWelcomeButton {
        objectName: "userButton"
        userName: footer ? footer.userName : ""
        onAccountRequested: if (footer) footer.accountRequested()
        onLogoutRequested: if (footer) footer.logoutRequested()
        onTutorialRequested: if (footer) footer.tutorialRequested()
        onCheckForUpdatesRequested: if (footer) footer.checkForUpdatesRequested()
    }
}
