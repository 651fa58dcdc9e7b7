# The STL and 3MF writers (with their zip writer) in a round trip through a
# plain STL parse and lib3mf, the reader the export tests use.
find_library(LIB3MF_LIBRARY NAMES 3MF REQUIRED)
find_path(LIB3MF_INCLUDE_DIR Model/COM/NMR_DLLInterfaces.h PATH_SUFFIXES lib3mf REQUIRED)
kantholz_fuzz_target(writers
  SOURCES "${KANTHOLZ_SRC}/export/stl.cpp" "${KANTHOLZ_SRC}/export/threemf.cpp" "${KANTHOLZ_SRC}/export/zip.cpp"
  INCLUDES "${CMAKE_CURRENT_SOURCE_DIR}/../tests" "${LIB3MF_INCLUDE_DIR}"
  LIBS "${LIB3MF_LIBRARY}" PkgConfig::ENGINE_DEPS
  OPTIONS -max_len=2048)
