# The user interface: the QML module "Mosswick" with its screens and components.
qt_add_library(mosswick_ui STATIC)
qt_add_qml_module(mosswick_ui
  URI Mosswick
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/Mosswick
  QML_FILES
    pages/MainWindow.qml
)
target_link_libraries(mosswick_ui PUBLIC mosswick_core Qt6::Gui Qt6::Qml Qt6::Quick Qt6::QuickControls2)
