import QtQuick
import Mosswick

// Every shared component in the states worth looking at. Each scene is drawn on the screen
// background, optionally hovered or pressed at the item named by `target`, and photographed.
QtObject {
    component Scene: QtObject {
        property string name
        property int width: 400
        property int height: 120
        // "", "hover", "press", or "tabN" for N presses of Tab
        property string pointer
        property string target
        // How long the scene plays before the picture, for entrance animations.
        property int settle: 700
        property Component item
        // Whole screens are photographed again at scale 2 (name@2x.png).
        property bool screen: false
    }


    property list<Scene> scenes: [
        Scene { name: "primary_button"; item: Component { PrimaryButton { x: 20; y: 20; width: 120; height: 40; text: "Get more" } } },
        Scene { name: "primary_button_hovered"; pointer: "hover"; target: "subject"; item: Component { PrimaryButton { objectName: "subject"; x: 20; y: 20; width: 120; height: 40; text: "Get more" } } },
        Scene { name: "primary_button_pressed"; pointer: "press"; target: "subject"; item: Component { PrimaryButton { objectName: "subject"; x: 20; y: 20; width: 120; height: 40; text: "Get more" } } },
        Scene { name: "secondary_button"; item: Component { SecondaryButton { x: 20; y: 20; width: 120; height: 40; text: "Refresh" } } },
        Scene { name: "secondary_button_hovered"; pointer: "hover"; target: "subject"; item: Component { SecondaryButton { objectName: "subject"; x: 20; y: 20; width: 120; height: 40; text: "Refresh" } } },
        Scene { name: "secondary_button_pressed"; pointer: "press"; target: "subject"; item: Component { SecondaryButton { objectName: "subject"; x: 20; y: 20; width: 120; height: 40; text: "Refresh" } } },
        Scene { name: "loading_button_0"; settle: 1200; item: Component { LoadingButton { x: 20; y: 20; progress: 0; downloading: true } } },
        Scene { name: "loading_button_0.4567"; settle: 1200; item: Component { LoadingButton { x: 20; y: 20; progress: 0.4567; downloading: true } } },
        Scene { name: "loading_button_1.0"; settle: 1200; item: Component { LoadingButton { x: 20; y: 20; progress: 1.0; downloading: true } } },
        Scene { name: "loading_button_not_downloading"; settle: 1200; item: Component { LoadingButton { x: 20; y: 20; progress: 0.4567; downloading: false } } },
        Scene { name: "hover_widget"; item: Component { HoverWidget { objectName: "subject"; x: 20; y: 20; width: 200; height: 60; builder: Component { Rectangle { property bool hovered; radius: 10; color: hovered ? Theme.accent : Theme.surface; Text { anchors.centerIn: parent; text: parent.hovered ? "hovered" : "not hovered"; color: parent.hovered ? "black" : "white" } } } } } },
        Scene { name: "hover_widget_hovered"; pointer: "hover"; target: "subject"; item: Component { HoverWidget { objectName: "subject"; x: 20; y: 20; width: 200; height: 60; builder: Component { Rectangle { property bool hovered; radius: 10; color: hovered ? Theme.accent : Theme.surface; Text { anchors.centerIn: parent; text: parent.hovered ? "hovered" : "not hovered"; color: parent.hovered ? "black" : "white" } } } } } },
        Scene { name: "loading"; width: 120; height: 120; settle: 500; item: Component { Loading { x: 35; y: 35 } } },
        Scene { name: "gradient_background"; height: 200; item: Component { GradientBackground { x: 20; y: 20; width: 360; height: 160 } } },
        Scene { name: "gradient_background_without_gradient"; height: 200; item: Component { GradientBackground { x: 20; y: 20; width: 360; height: 160; withoutGradient: true } } },
        Scene { name: "raw_scroll_bar_with_items"; width: 300; height: 300; item: Component { RawScrollBarWithItems { x: 20; y: 20; width: 260; height: 260
            ListView { model: 40; delegate: Text { text: "Item " + index; color: "white"; height: 24 } } } } },
        Scene { name: "section_header"; width: 860; item: Component { SectionHeader { x: 20; y: 20; width: 820; title: "Plugins" } } },
        Scene { name: "section_header_typed"; width: 860; item: Component { SectionHeader { x: 20; y: 20; width: 820; title: "Packs"; searchText: "warm" } } },
        Scene { name: "plugin_action_buttons_update"; settle: 1000; item: Component { PluginActionButtons { x: 20; y: 20; updateAvailable: true } } },
        Scene { name: "plugin_action_buttons_up_to_date"; item: Component { PluginActionButtons { x: 20; y: 20; updateAvailable: false } } },
        Scene { name: "pack_action_buttons_update"; settle: 1000; item: Component { PackActionButtons { x: 20; y: 20; width: 360; updateAvailable: true } } },
        Scene { name: "pack_action_buttons_updated"; item: Component { PackActionButtons { x: 20; y: 20; width: 360; updateAvailable: false } } },
        Scene { name: "custom_title_bar"; width: 900; height: 60; item: Component { Rectangle { width: 900; height: 60; color: Theme.panel; CustomTitleBar { width: 900 } } } },
        Scene { name: "custom_title_bar_close_hovered"; width: 900; height: 60; pointer: "hover"; target: "closeButton"; item: Component { Rectangle { width: 900; height: 60; color: Theme.panel; CustomTitleBar { width: 900 } } } },
        Scene { name: "custom_title_bar_minimize_pressed"; width: 900; height: 60; pointer: "press"; target: "minimizeButton"; item: Component { Rectangle { width: 900; height: 60; color: Theme.panel; CustomTitleBar { width: 900 } } } },
        Scene { name: "footer_without_user"; width: 900; height: 100; settle: 1200; item: Component { Footer { y: 8; width: 900 } } },
        Scene { name: "footer_with_user"; width: 900; height: 100; settle: 1200; item: Component { Footer { y: 8; width: 900; userName: "Mira Lindqvist" } } },
        Scene { name: "footer_with_empty_user"; width: 900; height: 100; settle: 1200; item: Component { Footer { y: 8; width: 900; userName: "" } } },
        Scene { name: "user_welcome_button_short"; item: Component { UserWelcomeButton { x: 20; y: 20; userName: "Ana" } } },
        Scene { name: "user_welcome_button_empty"; item: Component { UserWelcomeButton { x: 20; y: 20; userName: "" } } },
        Scene { name: "user_welcome_button_long"; item: Component { UserWelcomeButton { x: 20; y: 20; userName: "Bartholomew Maximilian Featherstonehaugh-Wolfeschlegel" } } },
        Scene { name: "user_welcome_button_menu"; width: 400; height: 340; item: Component { UserWelcomeButton { x: 20; y: 270; userName: "Mira"; Component.onCompleted: Qt.callLater(menu.open) } } },
        Scene { name: "app_bar_widget"; width: 900; height: 80; item: Component { AppBarWidget { y: 8; width: 900; userName: "Mira" } } },
        Scene { name: "app_bar_user_dropdown_menu"; width: 400; height: 200; item: Component { AppBarUserDropdown { x: 20; y: 20; userName: "Mira"
            entries: ["My Account", "Logout"]; Component.onCompleted: Qt.callLater(menu.open) } } },
        Scene { name: "snack_bar_error"; width: 900; height: 120; settle: 900; item: Component { SnackBarWidget { x: 16; y: 16; width: 868; message: "Installation failed: the archive is damaged"; bannerColor: NotificationCenter.errorColor } } },
        Scene { name: "snack_bar_warning"; width: 900; height: 120; settle: 900; item: Component { SnackBarWidget { x: 16; y: 16; width: 868; message: NotificationCenter.warningText; bannerColor: NotificationCenter.warningColor } } },
        Scene { name: "snack_bar_info_long"; width: 500; height: 160; settle: 900; item: Component { SnackBarWidget { x: 16; y: 16; width: 468; message: "Installation was cancelled. This longer message wraps onto further lines so the banner grows with its text."; bannerColor: NotificationCenter.infoColor } } },
        Scene { name: "snack_bar_undo"; width: 900; height: 120; settle: 900; item: Component { SnackBarWidget { x: 16; y: 16; width: 868; message: "Uninstalled Warm Film Looks"; bannerColor: NotificationCenter.infoColor; actionLabel: "Undo" } } },
        Scene { name: "snack_bar_undo_focused"; width: 900; height: 120; settle: 900; item: Component { SnackBarWidget { x: 16; y: 16; width: 868; message: "Uninstalled Warm Film Looks"; bannerColor: NotificationCenter.infoColor; actionLabel: "Undo"; takesFocus: true } } },
        Scene { name: "snack_bar_stack_of_three"; width: 900; height: 200; settle: 900; item: Component { Item {
            width: 900; height: 200
            SnackBarOverlay { anchors.fill: parent; center: NotificationCenter }
            Component.onCompleted: {
                NotificationCenter.showSnackBarError("Error occurred: first banner")
                NotificationCenter.showSnackBarWarning()
                NotificationCenter.showSnackBarInfo("No new version available (the newest, on top)")
            }
            Component.onDestruction: NotificationCenter.clear()
        } } },

        Scene { name: "login_cta_waiting_for_browser"; width: 320; height: 240; settle: 300; item: Component { LoginCTA { x: 20; y: 20; waitingForBrowser: true } } },
        Scene { name: "section_no_matches"; width: 860; height: 320; settle: 1200; item: Component { PluginSection {
            x: 20; y: 20; width: 820; height: 280; plugins: galleryFixtures.plugins(); loadState: "loaded"
            Component.onCompleted: filterPlugins("zzz") } } },
        Scene { name: "icon_button_tool_tip"; width: 300; height: 120; settle: 1200; pointer: "hover"; target: "subject"; item: Component { IconButton {
            objectName: "subject"; x: 130; y: 20; iconSize: 20; source: "qrc:/qt/qml/Mosswick/assets/icon-png/icons8-trash-128.png"; accessibleName: "Uninstall" } } },

        // Whole screens, as a user sees them.
        Scene { name: "screen_login"; screen: true; width: 900; height: 710; settle: 1600; item: Component { ScreenFrame {
            LoginPage { anchors.fill: parent } } } },
        Scene { name: "screen_home"; screen: true; width: 900; height: 710; settle: 2500; item: Component { ScreenFrame {
            HomeScreen { plugins: galleryFixtures.plugins(); packs: galleryFixtures.packs() } } } },
        Scene { name: "screen_home_loading"; screen: true; width: 900; height: 710; settle: 1200; item: Component { ScreenFrame {
            HomeScreen { plugins: galleryFixtures.makeList([]); packs: galleryFixtures.makeList([]); loadState: "loading" } } } },
        Scene { name: "screen_home_failed"; screen: true; width: 900; height: 710; settle: 1200; item: Component { ScreenFrame {
            HomeScreen { plugins: galleryFixtures.makeList([]); packs: galleryFixtures.makeList([]); loadState: "failed" } } } },
        Scene { name: "screen_home_empty"; screen: true; width: 900; height: 710; settle: 1200; item: Component { ScreenFrame {
            HomeScreen { plugins: galleryFixtures.makeList([]); packs: galleryFixtures.makeList([]); loadState: "loaded" } } } },
        Scene { name: "screen_offline"; screen: true; width: 900; height: 710; settle: 800; item: Component { Rectangle {
            width: 900; height: 710; color: Theme.background
            OfflineView { anchors.fill: parent; name: "Mira Lindqvist" } } } },
        Scene { name: "screen_update_prompt"; screen: true; width: 900; height: 710; settle: 1000; item: Component { ScreenFrame {
            HomeScreen { plugins: galleryFixtures.plugins(); packs: galleryFixtures.packs() }
            UpdatePrompt {
                controller: QtObject {
                    property int state: SelfUpdateController.UpdateAvailable
                    property string newVersion: "2.1.0"
                    property string releaseNotes: "Faster start-up, keyboard use throughout, clearer messages when the catalogue cannot be loaded."
                    property real progress: 0
                    property string errorText: ""
                }
                Component.onCompleted: Qt.callLater(open)
            } } } },
        Scene { name: "screen_warning_dialog"; screen: true; width: 900; height: 710; settle: 1600; item: Component { ScreenFrame {
            LoginPage { anchors.fill: parent }
            WarningDialog { code: "400"; Component.onCompleted: Qt.callLater(open) } } } },
        Scene { name: "screen_notification"; screen: true; width: 900; height: 710; settle: 2600; item: Component { ScreenFrame {
            HomeScreen { plugins: galleryFixtures.plugins(); packs: galleryFixtures.packs() }
            Component.onCompleted: NotificationCenter.showSnackBarError("Installation failed: Download failed: 500")
            Component.onDestruction: NotificationCenter.clear() } } },
        Scene { name: "screen_quit_question"; screen: true; width: 900; height: 710; settle: 1000; item: Component { ScreenFrame {
            HomeScreen { plugins: galleryFixtures.plugins(); packs: galleryFixtures.packs() }
            QuitDialog { Component.onCompleted: Qt.callLater(open) } } } },
        Scene { name: "screen_uninstall_question"; screen: true; width: 900; height: 710; settle: 1000; item: Component { ScreenFrame {
            HomeScreen { plugins: galleryFixtures.plugins(); packs: galleryFixtures.packs() }
            UninstallConfirmDialog { itemTitle: "Colour Match Pro"; Component.onCompleted: Qt.callLater(open) } } } },
        // The first Tab from the window lands on "Log in with browser".
        Scene { name: "screen_keyboard_focus"; screen: true; width: 900; height: 710; settle: 1600; pointer: "tab1"; item: Component { ScreenFrame {
            LoginPage { anchors.fill: parent } } } }
    ]
}
