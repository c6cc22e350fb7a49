# The desktop window and its workflows, driven with scripted dialogs on the
# offscreen platform.
add_executable(tracelume_gui_tests
  ${CMAKE_CURRENT_LIST_DIR}/guiMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scriptedDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainWindowTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recordTimePickerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workflowsTest.cpp
)
target_link_libraries(tracelume_gui_tests PRIVATE
  tracelume_gui tracelume_testsupport Qt6::Test GTest::gtest tracelume_warnings)
gtest_discover_tests(tracelume_gui_tests
  DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
