# The programs must not carry the test driver or the modal-services double
# (platform/ui/ui_test_driver.*): they would let anything in the process
# answer the program's message boxes and file dialogs. Reads the symbols of
# each program with nm; the control binary, a test suite that does use the
# driver, must show them, so a symbol name that changed fails here instead
# of passing unseen.
#   cmake -DNM=nm -DPROGRAMS="a;b" -DCONTROL=test_ui -P programs_without_test_driver.cmake
set(_marks "ui::test_driver::" "ui::fake_services::" "ui::ensure_application")

function(_symbols file out)
  execute_process(COMMAND ${NM} -C ${file} OUTPUT_VARIABLE _syms RESULT_VARIABLE _rc ERROR_QUIET)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${file}")
  endif()
  set(${out} "${_syms}" PARENT_SCOPE)
endfunction()

_symbols(${CONTROL} _control)
foreach(_m ${_marks})
  string(FIND "${_control}" "${_m}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "the control ${CONTROL} shows no ${_m}: the check cannot see the driver")
  endif()
endforeach()

foreach(_p ${PROGRAMS})
  _symbols(${_p} _syms)
  foreach(_m ${_marks})
    string(FIND "${_syms}" "${_m}" _at)
    if(NOT _at EQUAL -1)
      message(FATAL_ERROR "${_p} carries the test driver (${_m})")
    endif()
  endforeach()
  message(STATUS "${_p}: no test driver")
endforeach()
