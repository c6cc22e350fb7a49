add_executable(tracelume_plot_tests
  ${CMAKE_CURRENT_LIST_DIR}/plotMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plotAxesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plotRenderTest.cpp
)
target_link_libraries(tracelume_plot_tests PRIVATE tracelume_plot GTest::gtest tracelume_warnings)
# Listed when ctest runs, not at build time: listing needs the offscreen platform too.
gtest_discover_tests(tracelume_plot_tests
  DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
