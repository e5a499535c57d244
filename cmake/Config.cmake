# The libraries compiled as unity builds: their sources eight to a batch,
# so each batch reads the Qt and standard headers once. A library joins the
# list once no two of its sources share a name of their own (an anonymous
# namespace's or a static's would meet, or turn into overloads, in a batch).
set(ROVD_UNITY_LIBRARIES rovd_frontend rovd_controls rovd_monitor rovd_platform_ui)

# One place for the language standard, warnings and sanitizers of every target.
function(rovd_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  # Beyond -Wall -Wextra, the warnings that point at real slips and that the
  # code holds without noise: an inner name hiding another (GCC also reports a
  # constructor's parameter named like its member), a class with virtual
  # functions but no virtual destructor, an override that hides its base's
  # other overloads, a cast that drops const, a case falling through
  # unmarked, a function of external linkage no header declares, a C cast.
  # -Wformat=2 is left out: its -Wformat-nonliteral reports every format that
  # a table holds as data (the GSDML and ESI names, the report's date format).
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual
                                           -Wimplicit-fallthrough -Wmissing-declarations -Wold-style-cast)
  if(WIN32)
    # The system headers without the min/max macros and the rarely used
    # parts; printf and its kin of MinGW's own C99 library, so formats
    # (%zu, %lld, %g) give the same text as on Linux; objects with many
    # sections (test suites) in the big format.
    target_compile_definitions(${target} PRIVATE NOMINMAX WIN32_LEAN_AND_MEAN __USE_MINGW_ANSI_STDIO=1)
    target_compile_options(${target} PRIVATE -Wa,-mbig-obj)
  endif()
  if(ROVD_SANITIZE)
    # -O1, as AddressSanitizer's own guide advises, after the build type's
    # level: the instrumented code at -O3 took twice as long to compile, and
    # the sanitized build is the test build, not what ships.
    target_compile_options(${target} PRIVATE -O1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
  if(ROVD_TSAN)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=thread)
  endif()
  if(target IN_LIST ROVD_UNITY_LIBRARIES)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  if(ROVD_FUZZ)
    # Coverage for libFuzzer in every library; only the fuzz programs link
    # the fuzzer's own main (tests/fuzz).
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

# A library made of every source in a folder and its subfolders, with the
# source root on the include path so headers are reached as "layer/.../header.h".
# What is written for one operating system lives in a subfolder named after
# it (posix/ or win/); the build takes the one of its target and leaves the
# other out.
if(WIN32)
  set(ROVD_OTHER_OS_DIR posix)
else()
  set(ROVD_OTHER_OS_DIR win)
endif()

# Keeps the sources of `folder` (in the list named by `var`) that lie in no
# subfolder of the other system. Paths are judged below `folder` only: the
# folders above it may have any name (a checkout in /work/win, say).
function(rovd_drop_other_os var folder)
  set(_kept)
  foreach(_f IN LISTS ${var})
    file(RELATIVE_PATH _rel "${folder}" "${_f}")
    if(NOT _rel MATCHES "(^|/)${ROVD_OTHER_OS_DIR}/")
      list(APPEND _kept "${_f}")
    endif()
  endforeach()
  set(${var} ${_kept} PARENT_SCOPE)
endfunction()

function(rovd_folder_library target folder)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${folder}/*.cpp")
  rovd_drop_other_os(_srcs "${folder}")
  if(_srcs)
    add_library(${target} STATIC ${_srcs})
  else()
    add_library(${target} INTERFACE)
  endif()
  set(_scope PUBLIC)
  if(NOT _srcs)
    set(_scope INTERFACE)
  else()
    rovd_target_defaults(${target})
  endif()
  target_include_directories(${target} ${_scope} ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} ${_scope} ${ARGN})
endfunction()

# A GoogleTest program made of every test source in a folder and its
# subfolders (the subfolders mirror those of the code under test). Libraries
# follow the folder; EXCLUDE, last, names subfolders that are suites of their
# own (tests/platform/ui is test_ui, not test_platform); SHARDS, how many
# processes share its cases (default 2).
function(rovd_test_suite target folder)
  cmake_parse_arguments(_suite "" "SHARDS" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${folder}/*.cpp")
  rovd_drop_other_os(_srcs "${folder}")
  foreach(_sub IN LISTS _suite_EXCLUDE)
    list(FILTER _srcs EXCLUDE REGEX "^${folder}/${_sub}/")
  endforeach()
  if(NOT _srcs)
    return()
  endif()
  add_executable(${target} ${_srcs})
  # The suites' sources build in batches: each batch parses the test and
  # Qt headers once instead of once per source.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  rovd_target_defaults(${target})
  # The suites' own code is compiled at -O1 whatever the build type: what
  # they test is built as the build type says, and most of a test source's
  # compile time went into optimizing its GoogleTest and Qt scaffolding.
  target_compile_options(${target} PRIVATE -O1)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE
    ROVD_SCHEMA_DIR_DEFAULT="${ROVD_SCHEMA_DIR}"
    ROVD_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output"
    ROVD_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(${target} PRIVATE rovd_test_main ${_suite_UNPARSED_ARGUMENTS})
  if(CMAKE_CROSSCOMPILING)
    # A program of another system: its cases are not listed at build time;
    # the suite runs as one test (tests/windows/run runs each under Wine).
    add_test(NAME ${target} COMMAND ${target})
    return()
  endif()
  # The suite runs as SHARDS processes (GoogleTest's sharding: case k goes to
  # shard k mod SHARDS), not one per case: starting a sanitized program,
  # Qt and the leak check at its end once for each of 800 cases was most of
  # the CPU time of a run. Each shard writes GoogleTest's XML report, which
  # tests/counts sums up. Widgets run headless; leaks inside system
  # libraries are suppressed by name.
  if(NOT _suite_SHARDS)
    set(_suite_SHARDS 2)
  endif()
  set(_results "${CMAKE_BINARY_DIR}/test-output/results")
  math(EXPR _last "${_suite_SHARDS} - 1")
  foreach(_i RANGE ${_last})
    math(EXPR _n "${_i} + 1")
    set(_name "${target}.${_n}of${_suite_SHARDS}")
    add_test(NAME ${_name}
      COMMAND ${target} --gtest_color=no "--gtest_output=xml:${_results}/${target}.${_n}of${_suite_SHARDS}.xml")
    set_tests_properties(${_name} PROPERTIES
      TIMEOUT 300
      FIXTURES_REQUIRED rovd_results
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${_suite_SHARDS};GTEST_SHARD_INDEX=${_i}"
      ENVIRONMENT_MODIFICATION "LSAN_OPTIONS=set:suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
  endforeach()
endfunction()
