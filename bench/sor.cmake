tracelume_bench(sor_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/sorBench.cpp LIBS tracelume_sor tracelume_testsupport)
