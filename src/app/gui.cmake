# The desktop program: the window, its workflows and dialogs in a library that the
# tests link, and a thin executable.
include(GNUInstallDirs)

add_library(tracelume_gui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/appIcon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/appIdentity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imageView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recordTimePicker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workflows.cpp
)
target_include_directories(tracelume_gui PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tracelume_gui
  PUBLIC tracelume_form tracelume_plot tracelume_sor tracelume_pdf Qt6::Widgets
  PRIVATE tracelume_warnings)
target_compile_definitions(tracelume_gui PRIVATE TRACELUME_APP_ID="${TRACELUME_APP_ID}")

add_executable(tracelume ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(tracelume PRIVATE tracelume_gui tracelume_update tracelume_warnings)
set_target_properties(tracelume PROPERTIES WIN32_EXECUTABLE ON) # no console on Windows

# Desktop integration, named after the application identifier as desktops expect.
configure_file(${CMAKE_CURRENT_LIST_DIR}/tracelume.desktop.in
  ${CMAKE_CURRENT_BINARY_DIR}/${TRACELUME_APP_ID}.desktop @ONLY)
install(TARGETS tracelume RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${TRACELUME_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tracelume.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${TRACELUME_APP_ID}.svg)
