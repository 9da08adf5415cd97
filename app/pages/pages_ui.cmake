# The application root, the navigator and the login screen.
qt_target_qml_sources(mosswick_ui
  QML_FILES
    pages/AppWindow.qml
    pages/MyApp.qml
    pages/Navigator.qml
    features/auth/LoginPage.qml
    features/auth/LoginSection.qml
    features/auth/LoginCTA.qml
    features/auth/WarningDialog.qml
)

target_sources(mosswick_ui PRIVATE
  pages/app_navigator.cpp pages/app_navigator.h
  pages/my_app_controller.cpp pages/my_app_controller.h
  pages/startup_frames.cpp pages/startup_frames.h
  features/auth/login_page_model.cpp features/auth/login_page_model.h
)
# The generated type registrations include the headers by their bare names.
target_include_directories(mosswick_ui PUBLIC
  ${CMAKE_CURRENT_SOURCE_DIR}/pages
  ${CMAKE_CURRENT_SOURCE_DIR}/features/auth)
