if(TARGET tracelume_plot)
  tracelume_bench(tracelume_pdf_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdfBench.cpp
    LIBS tracelume_pdf tracelume_plot tracelume_sor Qt6::Gui)
endif()
