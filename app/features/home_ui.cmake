# The home screen, its plugin and pack sections, the install/remove control and the update prompt.
set_source_files_properties(features/packs/assets/images/logo-mosswick.png
  PROPERTIES QT_RESOURCE_ALIAS assets/images/logo-mosswick.png)

qt_target_qml_sources(mosswick_ui
  QML_FILES
    features/home/HomePage.qml
    features/home/OfflineView.qml
    features/home/PlainSnackBar.qml
    features/home/SectionWithOverlay.qml
    features/plugins/PluginItem.qml
    features/plugins/PluginSection.qml
    features/packs/PackItem.qml
    features/packs/PacksSection.qml
    features/install_control/InstallRemoveButton.qml
    features/self_update/UpdateDialogListener.qml
    features/self_update/UpdatePrompt.qml
  RESOURCES
    features/packs/assets/images/logo-mosswick.png
)

target_sources(mosswick_ui PRIVATE
  features/home/home_page_model.cpp features/home/home_page_model.h
  features/home/more_below_hint.cpp features/home/more_below_hint.h
  features/plugins/catalogue_list.cpp features/plugins/catalogue_list.h
  features/plugins/section_model.cpp features/plugins/section_model.h
  features/packs/image_utils.cpp features/packs/image_utils.h
  features/install_control/install_remove_controller.cpp features/install_control/install_remove_controller.h
  features/install_control/install_controller_registry.cpp features/install_control/install_controller_registry.h
  features/self_update/installer_hand_over.cpp features/self_update/installer_hand_over.h
  features/self_update/self_update_controller_foreign.h
)
# The generated type registrations include the headers by their bare names.
target_include_directories(mosswick_ui PUBLIC
  ${CMAKE_CURRENT_SOURCE_DIR}/features/home
  ${CMAKE_CURRENT_SOURCE_DIR}/features/plugins
  ${CMAKE_CURRENT_SOURCE_DIR}/features/packs
  ${CMAKE_CURRENT_SOURCE_DIR}/features/install_control
  ${CMAKE_CURRENT_SOURCE_DIR}/features/self_update)
