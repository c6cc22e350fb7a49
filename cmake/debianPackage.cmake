# The Debian package: `cpack -G DEB` in the build folder writes
# tracelume_<version>_<arch>.deb with everything the install rules place under /usr.
# Its dependencies come from the binaries (dpkg-shlibdeps, from dpkg-dev), so they
# name exactly the Debian library packages the build linked against.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tracelume")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Tracelume developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "OTDR trace viewer and PDF report writer")
set(CPACK_PACKAGE_DESCRIPTION
    "Tracelume opens OTDR trace files (.sor, Telcordia SR-4731), shows the measured
values in an editable form, draws the trace with its events and writes a
one-page A4 PDF report. The package also holds tracelume-cli, which dumps,
plots and reports traces without a window, tracelume-sign, the release
signing tool, and the Python module tracelume (import tracelume), which reads,
analyses and saves traces from Python with numpy arrays.")
set(CPACK_PACKAGE_CONTACT "The Tracelume developers <packages@tracelume.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON) # the build keeps debug information; the package does not
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tracelume.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The plot is drawn in Liberation Serif, which no library dependency brings along.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
# The Python module is built for one version of the system's python3 and hands out
# numpy arrays; the programs need neither, so they are recommended, not required.
if(TRACELUME_PYTHON_VERSION)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
      "python3 (>= ${TRACELUME_PYTHON_VERSION}), python3 (<< ${TRACELUME_PYTHON_NEXT_VERSION}), python3-numpy")
endif()
include(CPack)
