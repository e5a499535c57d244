# Cross-building for Windows (x86-64) with Debian's MinGW-w64 (posix threads)
# against Qt 6 for MinGW. The Qt archive is unpacked once into
# ROVD_QT_MINGW_DIR (a cache folder shared by every build tree), then Qt's own
# toolchain file names the compilers and the search paths.
#
#   cmake -S . -B build-win -G Ninja --toolchain cmake/windows/toolchain.cmake
#
# or tools/windows/build, which does that and builds.
set(ROVD_QT_MINGW_ARCHIVE "${CMAKE_CURRENT_LIST_DIR}/../../../shared/qt6-mingw/qt6-mingw-6.4.2-x86_64.tar.xz"
    CACHE FILEPATH "Qt 6 for MinGW-w64, as a .tar.xz holding one folder qt6-mingw/")
set(ROVD_QT_MINGW_DIR "${CMAKE_CURRENT_LIST_DIR}/../../../cache/qt6-mingw"
    CACHE PATH "Where the Qt for MinGW archive is unpacked (once; shared by build trees)")
get_filename_component(ROVD_QT_MINGW_DIR "${ROVD_QT_MINGW_DIR}" ABSOLUTE)
get_filename_component(ROVD_QT_MINGW_ARCHIVE "${ROVD_QT_MINGW_ARCHIVE}" ABSOLUTE)
# try_compile projects run this file again: hand them the same folders.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ROVD_QT_MINGW_DIR ROVD_QT_MINGW_ARCHIVE)

if(NOT EXISTS "${ROVD_QT_MINGW_DIR}/.unpacked")
  if(NOT EXISTS "${ROVD_QT_MINGW_ARCHIVE}")
    message(FATAL_ERROR "Qt for MinGW: no archive at ${ROVD_QT_MINGW_ARCHIVE} (set ROVD_QT_MINGW_ARCHIVE)")
  endif()
  get_filename_component(_parent "${ROVD_QT_MINGW_DIR}" DIRECTORY)
  get_filename_component(_name "${ROVD_QT_MINGW_DIR}" NAME)
  file(MAKE_DIRECTORY "${_parent}")
  # Several build trees may configure at once: one unpacks, the others wait.
  file(LOCK "${_parent}/${_name}.cmake-lock" GUARD FILE TIMEOUT 900 RESULT_VARIABLE _locked)
  if(NOT _locked STREQUAL "0")
    message(FATAL_ERROR "Qt for MinGW: could not lock ${_parent}/${_name}.cmake-lock: ${_locked}")
  endif()
  if(NOT EXISTS "${ROVD_QT_MINGW_DIR}/.unpacked")
    set(_tmp "${_parent}/${_name}.unpacking")
    file(REMOVE_RECURSE "${_tmp}" "${ROVD_QT_MINGW_DIR}")
    file(MAKE_DIRECTORY "${_tmp}")
    message(STATUS "Unpacking ${ROVD_QT_MINGW_ARCHIVE} into ${ROVD_QT_MINGW_DIR}")
    execute_process(COMMAND tar xJf "${ROVD_QT_MINGW_ARCHIVE}" -C "${_tmp}" RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0 OR NOT EXISTS "${_tmp}/qt6-mingw/lib/cmake/Qt6/qt.toolchain.cmake")
      message(FATAL_ERROR "Qt for MinGW: unpacking ${ROVD_QT_MINGW_ARCHIVE} failed (${_rc})")
    endif()
    file(RENAME "${_tmp}/qt6-mingw" "${ROVD_QT_MINGW_DIR}")
    file(REMOVE_RECURSE "${_tmp}")
    file(TOUCH "${ROVD_QT_MINGW_DIR}/.unpacked")
  endif()
  file(LOCK "${_parent}/${_name}.cmake-lock" RELEASE)
endif()

# Debian's host Qt provides moc, rcc and uic of the same version.
set(QT_HOST_PATH "/usr" CACHE PATH "Host Qt for the build tools")
set(QT_HOST_PATH_CMAKE_DIR "/usr/lib/x86_64-linux-gnu/cmake" CACHE PATH "Host Qt's CMake packages")
include("${ROVD_QT_MINGW_DIR}/lib/cmake/Qt6/qt.toolchain.cmake")
