# The user interface: the QML module "Mosswick" with its screens and components.
qt_add_library(mosswick_ui STATIC)

set(mosswick_ui_qml_files
  pages/MainWindow.qml
  shared/AppBarUserDropdown.qml
  shared/AppBarWidget.qml
  shared/CustomTitleBar.qml
  shared/FocusRing.qml
  shared/Footer.qml
  shared/FooterUserGroup.qml
  shared/GradientBackground.qml
  shared/HoverWidget.qml
  shared/IconButton.qml
  shared/Loading.qml
  shared/LoadingButton.qml
  shared/PackActionButtons.qml
  shared/PluginActionButtons.qml
  shared/PrimaryButton.qml
  shared/RawScrollBarWithItems.qml
  shared/SecondaryButton.qml
  shared/SectionStatus.qml
  shared/SectionHeader.qml
  shared/SnackBarOverlay.qml
  shared/SnackBarWidget.qml
  shared/UpdateIndicator.qml
  shared/UserMenu.qml
  shared/UserMenuEntry.qml
  shared/UserWelcomeButton.qml
  shared/WindowBorder.qml
  shared/WindowButton.qml
)

set(mosswick_ui_images
  shared/icons/arrow-down-white.svg
  shared/icons/bell-white.svg
  shared/icons/close-white.svg
  shared/icons/cloud-off-grey.svg
  shared/icons/logout-white.svg
  shared/icons/person-accent.svg
  shared/icons/search-accent.svg
  shared/assets/images/Mosswick-logo.png
  shared/assets/images/logo.png
  shared/assets/icon-png/icons8-trash-128.png
)
# Pictures keep the asset paths the screens name them by ("assets/images/logo.png", ...).
foreach(image IN LISTS mosswick_ui_images)
  if(image MATCHES "^shared/(assets/.*)$")
    set_source_files_properties(${image} PROPERTIES QT_RESOURCE_ALIAS ${CMAKE_MATCH_1})
  endif()
endforeach()

qt_add_qml_module(mosswick_ui
  URI Mosswick
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/Mosswick
  QML_FILES ${mosswick_ui_qml_files}
  RESOURCES ${mosswick_ui_images}
  SOURCES
    theme/font_registration.cpp theme/font_registration.h
    theme/theme.cpp theme/theme.h
    theme/theme_setup.cpp theme/theme_setup.h
    theme/woff_font.cpp theme/woff_font.h
    shared/app_links.cpp shared/app_links.h
    shared/frameless_window.cpp shared/frameless_window.h
    shared/notification_center.cpp shared/notification_center.h
    shared/notification_center_notifier.cpp shared/notification_center_notifier.h
    shared/user_menu_option.h
    shared/user_name_metrics.cpp shared/user_name_metrics.h
    shared/windows_frame_filter.cpp shared/windows_frame_filter.h
)

# The bundled faces (web fonts; registerFonts() turns them into plain fonts when registering).
qt_add_resources(mosswick_ui mosswick_fonts
  PREFIX /mosswick/fonts
  BASE theme/fonts
  FILES
    theme/fonts/manrope-latin-400-normal.woff
    theme/fonts/manrope-latin-600-normal.woff
    theme/fonts/manrope-latin-700-normal.woff
    theme/fonts/manrope-latin-800-normal.woff
    theme/fonts/montserrat-latin-400-normal.woff
    theme/fonts/montserrat-latin-700-normal.woff
    theme/fonts/poppins-latin-400-normal.woff
    theme/fonts/poppins-latin-500-normal.woff
    theme/fonts/poppins-latin-600-normal.woff
    theme/fonts/poppins-latin-700-normal.woff
)

# The generated type registrations include the headers by their bare names.
target_include_directories(mosswick_ui PUBLIC
  ${CMAKE_CURRENT_SOURCE_DIR}/shared ${CMAKE_CURRENT_SOURCE_DIR}/theme)
target_link_libraries(mosswick_ui PUBLIC mosswick_core Qt6::Gui Qt6::Qml Qt6::Quick Qt6::QuickControls2)
if(WIN32)
  target_link_libraries(mosswick_ui PRIVATE user32)
endif()

# The component gallery: every shared component in each of its states, rendered to PNG files.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/gallery ${CMAKE_BINARY_DIR}/gallery)

