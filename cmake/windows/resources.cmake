# The programs' Windows resources: icon and version information, compiled
# by the resource compiler of the toolchain (windres under MinGW). Each
# .rc is an object library of its own, so the compiler options of the
# programs (warnings, sanitizers) never reach the resource compiler.
enable_language(RC)
set(_icons "${CMAKE_SOURCE_DIR}/packaging/icons")
# Program, its icon (the command line shows the configuration tool's), and
# the description Windows shows for the file.
set(_rc_programs
  "rovd_route|rovd_route|configuration tool for network I/O devices"
  "quar_RWQ_monitor|quar_RWQ_monitor|bench monitor for I/O modules"
  "rovd|rovd_route|the settings of network I/O devices from the command line")
set(_v "${PROJECT_VERSION_MAJOR}")
foreach(_part MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${_part}}" STREQUAL "")
    string(APPEND _v ",0")
  else()
    string(APPEND _v ",${PROJECT_VERSION_${_part}}")
  endif()
endforeach()
set(ROVD_RC_VERSION_COMMAS "${_v}")
foreach(_row ${_rc_programs})
  string(REPLACE "|" ";" _row "${_row}")
  list(GET _row 0 ROVD_RC_NAME)
  list(GET _row 1 _icon)
  list(GET _row 2 ROVD_RC_DESCRIPTION)
  if(NOT TARGET ${ROVD_RC_NAME})
    continue()
  endif()
  set(ROVD_RC_ICON "${_icons}/${_icon}.ico")
  set(_rc "${CMAKE_BINARY_DIR}/packaging/windows/${ROVD_RC_NAME}.rc")
  configure_file("${CMAKE_SOURCE_DIR}/packaging/windows/program.rc.in" "${_rc}" @ONLY)
  add_library(${ROVD_RC_NAME}_resources OBJECT "${_rc}")
  set_source_files_properties("${_rc}" PROPERTIES OBJECT_DEPENDS "${ROVD_RC_ICON}")
  target_link_libraries(${ROVD_RC_NAME} PRIVATE ${ROVD_RC_NAME}_resources)
endforeach()
