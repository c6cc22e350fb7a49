# The trace plot: the axis model (plain values) and the painter that turns it into a PNG.
add_library(tracelume_plot STATIC
  ${CMAKE_CURRENT_LIST_DIR}/plotAxes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plot.cpp
)
target_include_directories(tracelume_plot PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tracelume_plot
  PUBLIC tracelume_sor Qt6::Gui
  PRIVATE tracelume_warnings)
target_link_libraries(tracelume_plot PRIVATE tracelume_png)
