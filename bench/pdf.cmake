tracelume_bench(tracelume_pdf_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdfBench.cpp LIBS tracelume_pdf Qt6::Gui)
