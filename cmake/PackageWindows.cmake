# Install rules of the Windows build and its two packages, from a tree made
# by tools/windows/build: cmake --build build-win --target package gives
# build-win/rovd-<version>-win64.exe (an NSIS installer with Start-menu
# entries and an uninstaller) and build-win/rovd-<version>-win64.zip (the
# same tree, for a user who may not install). Included by Package.cmake
# with _programs set.
#
# The tree, as windeployqt lays it out, under bin/ so that the programs find
# their catalogues and schemas where they look beside the executable
# (<exe>/../share/rovd/translations, <exe>/../share/rovd/schemas):
#   bin/            the programs, the Qt and MinGW run-time DLLs, qt.conf
#   bin/platforms/  qwindows.dll, and qoffscreen.dll for headless starts
#   bin/styles/     the Windows style
#   share/rovd/translations/  the programs' catalogues (translations/)
#   share/qt6/translations/   Qt's own Chinese texts (standard buttons, file choosers)
#   share/rovd/schemas/       with ROVD_PACKAGE_SCHEMAS only (Package.cmake)
set(_bin bin)
install(TARGETS ${_programs} RUNTIME DESTINATION ${_bin})

# The Qt modules the programs load; a module missing from the Qt tree is a
# configuration error, not an installer that fails on the user's machine.
set(_qt_modules Core Gui Widgets PrintSupport)
foreach(_m ${_qt_modules})
  if(NOT TARGET Qt6::${_m})
    find_package(Qt6 COMPONENTS ${_m} REQUIRED)
  endif()
  install(FILES "$<TARGET_FILE:Qt6::${_m}>" DESTINATION ${_bin})
endforeach()
foreach(_dll ROVD_MINGW_LIBSTDCXX ROVD_MINGW_LIBGCC ROVD_MINGW_WINPTHREAD)
  if(NOT EXISTS "${${_dll}}")
    message(FATAL_ERROR "Windows package: ${_dll} not found (g++-mingw-w64-x86-64-posix)")
  endif()
  install(FILES "${${_dll}}" DESTINATION ${_bin})
endforeach()
# Plugins Qt loads at run time, found in the folder of the executable.
foreach(_plugin platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll)
  set(_file "${ROVD_QT_MINGW_DIR}/plugins/${_plugin}")
  if(NOT EXISTS "${_file}")
    message(FATAL_ERROR "Windows package: no ${_file} in the Qt tree")
  endif()
  get_filename_component(_sub "${_plugin}" DIRECTORY)
  install(FILES "${_file}" DESTINATION ${_bin}/${_sub})
endforeach()
# The run-time DLLs come with their debugging sections (libstdc++ is 23 MB
# with them, 2 MB without): the installed copies lose them.
install(CODE "set(_strip \"${CMAKE_STRIP}\")")
install(CODE [[
  file(GLOB_RECURSE _dlls "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/*.dll")
  foreach(_dll ${_dlls})
    execute_process(COMMAND "${_strip}" --strip-debug "${_dll}" RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "strip --strip-debug ${_dll} failed")
    endif()
  endforeach()
]])
# Qt reads its paths from qt.conf beside the executable: the prefix is the
# tree's top, Qt's catalogues where Debian keeps them.
set(_qt_conf "${CMAKE_BINARY_DIR}/packaging/qt.conf")
file(WRITE "${_qt_conf}" "[Paths]\r\nPrefix = ..\r\nTranslations = share/qt6/translations\r\n")
install(FILES "${_qt_conf}" DESTINATION ${_bin})
set(ROVD_QT_TRANSLATIONS_DIR "/usr/share/qt6/translations" CACHE PATH "Qt's catalogues (Debian: qt6-translations-l10n)")
if(EXISTS "${ROVD_QT_TRANSLATIONS_DIR}/qtbase_zh_CN.qm")
  install(FILES "${ROVD_QT_TRANSLATIONS_DIR}/qtbase_zh_CN.qm" DESTINATION share/qt6/translations)
else()
  message(STATUS "Windows package: no qtbase_zh_CN.qm in ${ROVD_QT_TRANSLATIONS_DIR}: Qt's standard buttons stay English")
endif()
install(FILES "${CMAKE_SOURCE_DIR}/packaging/copyright" DESTINATION share/doc/rovd)

# The Start menu: each window in Chinese and in English (--lang chooses, as
# the desktop entries' actions on Linux), started in bin/.
set(_links)
macro(rovd_start_link program lang label)
  if(TARGET ${program})
    list(APPEND _links "${program}|${lang}|${label}")
  endif()
endmacro()
rovd_start_link(rovd_route zh "PROFINET IO 配置软件")
rovd_start_link(rovd_route en "PROFINET IO configuration tool (English)")
rovd_start_link(quar_RWQ_monitor zh "IO 模块测试监视")
rovd_start_link(quar_RWQ_monitor en "IO module bench monitor (English)")
set(_create "  SetOutPath \"$INSTDIR\\${_bin}\"\n")
set(_delete "")
foreach(_l ${_links})
  string(REPLACE "|" ";" _l "${_l}")
  list(GET _l 0 _exe)
  list(GET _l 1 _lang)
  list(GET _l 2 _label)
  string(APPEND _create "  CreateShortCut \"$SMPROGRAMS\\$STARTMENU_FOLDER\\${_label}.lnk\" \"$INSTDIR\\${_bin}\\${_exe}.exe\" \"--lang ${_lang}\"\n")
  string(APPEND _delete "  Delete \"$SMPROGRAMS\\$MUI_TEMP\\${_label}.lnk\"\n")
endforeach()
# A console where rovd.exe is (started in bin/, so "rovd" runs as typed).
string(APPEND _create "  CreateShortCut \"$SMPROGRAMS\\$STARTMENU_FOLDER\\rovd command prompt.lnk\" \"$SYSDIR\\cmd.exe\" \"/k rovd.exe --version\"\n")
string(APPEND _delete "  Delete \"$SMPROGRAMS\\$MUI_TEMP\\rovd command prompt.lnk\"\n")
# CPack's uninstaller removes its key below the vendor's
# (Software\rovd\rovd) before it removes these entries, and leaves the
# vendor's own key behind, empty.
string(APPEND _delete "  DeleteRegKey /ifempty SHCTX \"Software\\rovd\"\n")
# The uninstaller's entry, made after these, starts in the install folder.
string(APPEND _create "  SetOutPath \"$INSTDIR\"\n")
set(CPACK_NSIS_CREATE_ICONS_EXTRA "${_create}")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "${_delete}")
# Optionally, rovd.exe on the PATH of the user who installs (asked; a
# silent install adds it with /ADD_TO_PATH). The uninstaller takes the
# folder out of that user's PATH again (CPack's own removal, which reads
# the current user's when nothing says "all users").
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS [[
  Push $CMDLINE
  Push "/ADD_TO_PATH"
  Call StrStr
  Pop $R0
  StrCmp $R0 "" 0 rovd_add_to_path
  MessageBox MB_YESNO|MB_ICONQUESTION "Add the folder of rovd.exe to your PATH (for you alone)?" /SD IDNO IDNO rovd_path_done
  rovd_add_to_path:
    StrCpy $ADD_TO_PATH_ALL_USERS "0"
    Push "$INSTDIR\bin"
    Call AddToPath
  rovd_path_done:
]])
# Programs and Features shows the configuration tool's icon for rovd.
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\rovd_route.exe")

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME rovd)
set(CPACK_PACKAGE_VENDOR rovd)
set(CPACK_PACKAGE_VERSION ${ROVD_VERSION})
set(CPACK_PACKAGE_FILE_NAME "rovd-${ROVD_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY rovd)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY rovd)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tool and bench monitor for network I/O devices")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/packaging/copyright")
set(CPACK_NSIS_PACKAGE_NAME "rovd ${ROVD_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "rovd ${ROVD_VERSION}")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# A 64-bit installer (its programs are, and a 64-bit Windows or Wine needs
# no 32-bit layer for it), which is also a Unicode one, as the Chinese names
# of the Start-menu entries need. CPack has no setting for the target and
# sets CPACK_NSIS_DEFINES itself, so the line rides on the compressor's
# (before any data is compressed, as NSIS asks).
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma\n  Target amd64-unicode")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_STRIP_FILES ON)
# The NSIS lines above hold quotes and backslashes: CPack passes them on as written.
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
