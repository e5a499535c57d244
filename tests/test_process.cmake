# Programs run as subprocesses (tests/test_support.h, tests/spawned_program.h)
# and the system's test-only calls (tests/system_support.h), for the suites
# and for the benchmarks that run a program: no GoogleTest.
# The system's half is in tests/posix or tests/win.
if(WIN32)
  set(_rovd_test_os win)
else()
  set(_rovd_test_os posix)
endif()
if(NOT TARGET rovd_test_process)
  set(_rovd_test_process_srcs
    ${CMAKE_SOURCE_DIR}/tests/${_rovd_test_os}/test_process.cpp
    ${CMAKE_SOURCE_DIR}/tests/${_rovd_test_os}/spawned_program.cpp
    ${CMAKE_SOURCE_DIR}/tests/${_rovd_test_os}/system_support.cpp)
  if(WIN32)
    list(APPEND _rovd_test_process_srcs ${CMAKE_SOURCE_DIR}/tests/win/process_win.cpp)
  endif()
  add_library(rovd_test_process STATIC ${_rovd_test_process_srcs})
  rovd_target_defaults(rovd_test_process)
  target_include_directories(rovd_test_process PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(rovd_test_process PUBLIC Threads::Threads)
  if(WIN32)
    target_link_libraries(rovd_test_process PUBLIC ws2_32) # the socket pair of tests/win/system_support.cpp
    # Schema validation through the program's own (no xmllint on Windows).
    if(TARGET rovd_cli)
      target_link_libraries(rovd_test_process PUBLIC rovd_cli)
      target_compile_definitions(rovd_test_process PRIVATE ROVD_TEST_VALIDATE_IN_PROCESS)
    endif()
  endif()
endif()
