# Install rules of the programs and their desktop files, and the Debian
# package made from them: cmake --build build --target package gives
# build/rovd_<version>_<arch>.deb (on Windows: PackageWindows.cmake). The command-line program rovd goes in
# with its completion as soon as its target exists.
include(GNUInstallDirs)

set(_pkg "${CMAKE_SOURCE_DIR}/packaging")
set(_out "${CMAKE_BINARY_DIR}/packaging")
# The version (the project's) goes into the manual pages and the AppStream
# files as they are installed.
set(ROVD_VERSION ${PROJECT_VERSION})
set(ROVD_DEB_RELEASE 1)
set(ROVD_DEB_VERSION "${ROVD_VERSION}-${ROVD_DEB_RELEASE}")
set(_programs)
foreach(_p rovd_route quar_RWQ_monitor rovd)
  if(TARGET ${_p})
    list(APPEND _programs ${_p})
  endif()
endforeach()
if(NOT _programs)
  return()
endif()
if(ROVD_SANITIZE OR ROVD_TSAN OR ROVD_FUZZ)
  message(STATUS "This build has sanitizers: package a plain build (build/) instead")
endif()
# Windows has its own tree and packages (an installer and a zip).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/PackageWindows.cmake)
  return()
endif()

# Relocations resolved at start and then read-only, as Debian links programs
# (an ELF option: the Windows linker makes its programs relocatable, with
# no-execute data, by default).
if(NOT WIN32)
  foreach(_p ${_programs})
    target_link_options(${_p} PRIVATE -Wl,-z,relro,-z,now)
  endforeach()
endif()
install(TARGETS ${_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The two windows: desktop entry, AppStream metadata, icon.
foreach(_p rovd_route quar_RWQ_monitor)
  if(TARGET ${_p})
    install(FILES "${_pkg}/org.rovd.${_p}.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    configure_file("${_pkg}/org.rovd.${_p}.metainfo.xml" "${_out}/org.rovd.${_p}.metainfo.xml" @ONLY)
    install(FILES "${_out}/org.rovd.${_p}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES "${_pkg}/icons/org.rovd.${_p}.svg" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  endif()
endforeach()
if(TARGET rovd)
  install(FILES "${_pkg}/completion/rovd" DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

# The public ESI and GSDML schemas that rovd check validates with, from
# ROVD_SCHEMA_DIR at build time into <prefix>/share/rovd/schemas (esi/,
# gsdml/), where the installed rovd looks first. Their headers grant no
# licence to pass them on (see packaging/copyright), so the package holds
# them only when whoever builds it has that right and says so.
option(ROVD_PACKAGE_SCHEMAS "Install the ESI and GSDML schemas of ROVD_SCHEMA_DIR with the package" OFF)
if(TARGET rovd AND ROVD_PACKAGE_SCHEMAS)
  foreach(_kind esi gsdml)
    if(NOT IS_DIRECTORY "${ROVD_SCHEMA_DIR}/${_kind}")
      message(FATAL_ERROR "ROVD_PACKAGE_SCHEMAS: no ${ROVD_SCHEMA_DIR}/${_kind}")
    endif()
  endforeach()
  install(DIRECTORY "${ROVD_SCHEMA_DIR}/esi" "${ROVD_SCHEMA_DIR}/gsdml" DESTINATION ${CMAKE_INSTALL_DATADIR}/rovd/schemas
          FILES_MATCHING PATTERN "*.xsd")
endif()

# Manual pages and the Debian changelog go in compressed (gzip -n: no time
# stamp, so the same sources give the same package).
set(_gz)
function(rovd_gzip src dst)
  add_custom_command(OUTPUT "${dst}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_out}"
    COMMAND gzip -9nc "${src}" > "${dst}"
    DEPENDS "${src}" VERBATIM)
endfunction()
foreach(_p ${_programs})
  if(_p STREQUAL "rovd")
    # rovd's page is written by rovd from its command table (rovd __man),
    # the one source of its help and completion too. Written aside and
    # renamed, so a failed run leaves no page that looks made; the leak
    # check of a sanitizer build is no business of this step.
    add_custom_command(OUTPUT "${_out}/rovd.1"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${_out}"
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:rovd> __man > "${_out}/rovd.1.tmp"
      COMMAND ${CMAKE_COMMAND} -E rename "${_out}/rovd.1.tmp" "${_out}/rovd.1"
      DEPENDS rovd VERBATIM)
    rovd_gzip("${_out}/rovd.1" "${_out}/rovd.1.gz")
    list(APPEND _gz "${_out}/rovd.1.gz")
    install(FILES "${_out}/rovd.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  elseif(EXISTS "${_pkg}/man/${_p}.1")
    configure_file("${_pkg}/man/${_p}.1" "${_out}/${_p}.1" @ONLY)
    rovd_gzip("${_out}/${_p}.1" "${_out}/${_p}.1.gz")
    list(APPEND _gz "${_out}/${_p}.1.gz")
    install(FILES "${_out}/${_p}.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
# The maintainer (and the changelog's signature line): set ROVD_MAINTAINER.
set(ROVD_MAINTAINER "rovd developers <rovd-dev@example.org>" CACHE STRING "Maintainer of the Debian package")
configure_file("${_pkg}/changelog.in" "${_out}/changelog" @ONLY)
rovd_gzip("${_out}/changelog" "${_out}/changelog.Debian.gz")
list(APPEND _gz "${_out}/changelog.Debian.gz")
add_custom_target(rovd_package_files ALL DEPENDS ${_gz})
install(FILES "${_out}/changelog.Debian.gz" "${_pkg}/copyright" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rovd)
install(FILES "${_pkg}/lintian/rovd" DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rovd)
set(CPACK_PACKAGE_VERSION ${ROVD_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ROVD_DEB_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "${ROVD_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tool and bench monitor for network I/O devices")
# CPack puts the summary first and indents these lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "rovd_route finds remote I/O units and fieldbus gateways (PROFINET IO
devices, EtherCAT slaves polling Modbus RTU slaves) on the local network,
reads and writes their settings, stores settings files, exports PROFINET
GSDML descriptions, uploads patches and shows a device's debug console.
rovd, the command line, does the same from scripts and also exports
EtherCAT ESI descriptions. quar_RWQ_monitor connects to one I/O module, shows its
values, drives its outputs, calibrates it and logs CSV.

The windows are in Chinese or English.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from what the programs link; the Qt platform plugin
# (loaded at run time, so invisible to dpkg-shlibdeps), Qt's own catalogues
# (the texts of its standard buttons and file choosers in the chosen
# language) and a font with the Chinese glyphs are added by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, bash-completion")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
