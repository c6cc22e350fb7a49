tracelume_bench(tracelume_plot_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/plotBench.cpp
  LIBS tracelume_plot)
