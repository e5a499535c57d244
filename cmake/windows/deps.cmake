# Test and benchmark libraries for the Windows build, compiled from sources
# on this machine with the cross compiler (Debian's packages hold only
# Linux builds of them).
set(ROVD_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources (Debian: googletest)")
set(ROVD_LIBXML2_SOURCE_DIR "${CMAKE_SOURCE_DIR}/../cache/libxml2-src/libxml2-2.9.14+dfsg"
    CACHE PATH "libxml2 sources for rovd check's schema validation (Debian: apt-get source libxml2)")
set(ROVD_BENCHMARK_SOURCE_DIR "${CMAKE_SOURCE_DIR}/../cache/benchmark-src/benchmark-1.7.1"
    CACHE PATH "Google Benchmark sources (Debian: apt-get source benchmark); none: no benchmarks")

# libxml2 for rovd: a static library of the parser, the tree and XML Schema
# validation; no network, no compression, no conversion library (its own
# UTF-8/UTF-16/Latin-1 decoders serve the documents rovd reads).
if(NOT EXISTS "${ROVD_LIBXML2_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "No libxml2 sources at ${ROVD_LIBXML2_SOURCE_DIR} (set ROVD_LIBXML2_SOURCE_DIR; tools/windows/build fetches them with apt-get source)")
endif()
block()
  set(BUILD_SHARED_LIBS OFF)
  foreach(_off FTP HTTP ICONV ICU LZMA ZLIB PYTHON PROGRAMS TESTS MODULES DEBUG DOCB LEGACY CATALOG HTML XINCLUDE XPTR C14N SCHEMATRON)
    set(LIBXML2_WITH_${_off} OFF CACHE BOOL "" FORCE)
  endforeach()
  set(LIBXML2_WITH_THREADS ON CACHE BOOL "" FORCE)
  set(CMAKE_C_FLAGS "${CMAKE_C_FLAGS} -w")
  add_subdirectory("${ROVD_LIBXML2_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/libxml2" EXCLUDE_FROM_ALL SYSTEM)
endblock()

if(ROVD_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory("${ROVD_GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/googletest" EXCLUDE_FROM_ALL SYSTEM)
  # GoogleTest names its targets GTest::gtest and GTest::gmock itself.
endif()

if(ROVD_BUILD_BENCH)
  if(EXISTS "${ROVD_BENCHMARK_SOURCE_DIR}/CMakeLists.txt")
    set(BENCHMARK_ENABLE_TESTING OFF CACHE BOOL "" FORCE)
    set(BENCHMARK_ENABLE_GTEST_TESTS OFF CACHE BOOL "" FORCE)
    set(BENCHMARK_ENABLE_INSTALL OFF CACHE BOOL "" FORCE)
    set(BENCHMARK_ENABLE_WERROR OFF CACHE BOOL "" FORCE)
    set(BENCHMARK_INSTALL_DOCS OFF CACHE BOOL "" FORCE)
    # Debian's source takes its version from git, which an unpacked source has not.
    set(GIT_VERSION "0.0.0")
    add_subdirectory("${ROVD_BENCHMARK_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/benchmark" EXCLUDE_FROM_ALL SYSTEM)
  else()
    message(STATUS "No Google Benchmark sources at ${ROVD_BENCHMARK_SOURCE_DIR}: the benchmarks are left out")
    set(ROVD_BUILD_BENCH OFF)
  endif()
endif()

# The MinGW run-time libraries every program loads, and the Qt folder, for
# the runner under Wine (tests/windows/run) and the install rules.
find_file(ROVD_MINGW_LIBSTDCXX libstdc++-6.dll PATHS /usr/lib/gcc/x86_64-w64-mingw32/12-posix NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(ROVD_MINGW_LIBGCC libgcc_s_seh-1.dll PATHS /usr/lib/gcc/x86_64-w64-mingw32/12-posix NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(ROVD_MINGW_WINPTHREAD libwinpthread-1.dll PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
