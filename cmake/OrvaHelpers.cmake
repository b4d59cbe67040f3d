# Build helpers shared by every folder.
#
# orva_add_static_library(<name> <dir> [LIBS <libs...>]): a static PIC library of every
#   .cpp in <dir> (hidden visibility comes from the top level), so each deliverable links
#   its own copy; LIBS are linked PUBLIC. A folder without sources yet gives an
#   INTERFACE library that carries the LIBS.
# orva_add_test_folder(<dir> LIBS <libs...>): one GoogleTest program per *_test.cpp in
#   <dir>. The file name picks the ctest labels:
#     *_oracle_test.cpp   -> oracle (checks against an outside tool or library)
#     *_e2e_test.cpp      -> e2e    (real modules through the stand-in host)
#     *_threads_test.cpp  -> unit + threads (also run under ThreadSanitizer)
#     *_e2e_threads_test.cpp -> e2e + threads (real modules side by side, also under
#                            ThreadSanitizer)
#     other *_test.cpp    -> unit
#   Tests run with ORVA_TEST_FIXTURES and ORVA_TEST_DATA (the unpacked ITU charts) set,
#   CI comes from the environment: under CI=true a missing outside tool fails a test.
#   Without CI a test skipped for a missing tool (ORVA_NEED of tests/support/outside_tool.h)
#   makes ctest show its whole program "Skipped" when every other test of it passed (the
#   program's closing "orva-skipped:" lines say which test and why; `make test` lists
#   them); a program with a failure shows "Failed" whatever it skipped. ctest takes a
#   match of SKIP_REGULAR_EXPRESSION over a failing exit status, so the expression only
#   matches such a line at the very end of the output, where only a passed program
#   prints it (a failure message that quotes one is followed by GoogleTest's summary).
#   Each file of <dir>/support/ is compiled once, as the OBJECT library
#   orva_test_support_<folder>_<file> (tests/common/support/log_capture.cpp gives
#   orva_test_support_common_log_capture), and every program of the folder links them all.
#   A test of another folder that needs one of them links that library.
# orva_add_missing_tool_checks(<target> [BROKEN <tools...>]): more ctest entries that run
#   the test program with a PATH that holds nothing: under CI=true it must fail naming
#   what is not installed, without CI it must end as skipped. With BROKEN, one more runs
#   it with stand-ins for those tools that fail at once: its tests must fail, and say
#   so, without the program crashing.

function(orva_add_static_library name dir)
  cmake_parse_arguments(L "" "" "LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(${name} PUBLIC ${L_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${L_LIBS})
  endif()
endfunction()

# The eight ITU fax charts travel gzip'd in tests/fixtures/itu/; tests and benches read
# them unpacked into the build tree (<ORVA_TEST_DATA>/itu/itu<n>.pbm).
set(ORVA_TEST_DATA "${PROJECT_BINARY_DIR}/test-data")
file(GLOB _orva_charts CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/fixtures/itu/*.pbm.gz")
file(MAKE_DIRECTORY "${ORVA_TEST_DATA}/itu")
foreach(_gz ${_orva_charts})
  get_filename_component(_name "${_gz}" NAME)
  string(REGEX REPLACE "\\.gz$" "" _name "${_name}")
  set(_out "${ORVA_TEST_DATA}/itu/${_name}")
  if(NOT EXISTS "${_out}" OR "${_gz}" IS_NEWER_THAN "${_out}")
    execute_process(COMMAND gzip -dc "${_gz}" OUTPUT_FILE "${_out}" RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      file(REMOVE "${_out}")
      message(FATAL_ERROR "cannot unpack ${_gz}")
    endif()
  endif()
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_gz}")
endforeach()
set(ORVA_TEST_ENV
    "ORVA_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
    "ORVA_TEST_DATA=${ORVA_TEST_DATA}"
    "ORVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "ORVA_BINARY_DIR=${PROJECT_BINARY_DIR}")

# The ThreadSanitizer build compiles only the concurrency tests (and what they link).
add_custom_target(orva_threads_tests)

# In Debug builds (the sanitizer builds) every test program takes <gtest/gtest.h> from
# one precompiled header, built once per build tree by orva_test_pch. Not in optimised
# builds: there GCC 12 reports its flow warnings (-Warray-bounds) from the library
# headers when they come through the precompiled header. ccache does not cache compiles
# that use a precompiled header unless told to (CCACHE_SLOPPINESS with pch_defines and
# time_macros, as .ci/run sets), so the default is off when a compiler launcher is set
# without that.
set(_orva_launcher_takes_pch OFF)
if(NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(_orva_launcher_takes_pch ON)
elseif("$ENV{CCACHE_SLOPPINESS}" MATCHES "pch_defines" AND "$ENV{CCACHE_SLOPPINESS}" MATCHES "time_macros")
  set(_orva_launcher_takes_pch ON)
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND _orva_launcher_takes_pch)
  set(_orva_pch_default ON)
else()
  set(_orva_pch_default OFF)
endif()
option(ORVA_TEST_PCH "Precompile <gtest/gtest.h> once for all test programs" ${_orva_pch_default})

function(orva_test_pch target)
  if(NOT ORVA_TEST_PCH)
    return()
  endif()
  if(NOT TARGET orva_test_pch)
    set(_main ${PROJECT_BINARY_DIR}/orva_test_pch_main.cpp)
    file(CONFIGURE OUTPUT ${_main} CONTENT "int main() { return 0; }\n")
    add_executable(orva_test_pch EXCLUDE_FROM_ALL ${_main})
    target_link_libraries(orva_test_pch PRIVATE GTest::gtest Threads::Threads)
    target_precompile_headers(orva_test_pch PRIVATE <gtest/gtest.h>)
  endif()
  target_precompile_headers(${target} REUSE_FROM orva_test_pch)
endfunction()

# Every test program links tests/support/outside_tool.cpp (compiled once): the one way a
# test skips for a missing outside tool, which fails the test under CI=true.
function(orva_test_outside_tool_library)
  if(NOT TARGET orva_test_outside_tool)
    add_library(orva_test_outside_tool OBJECT ${PROJECT_SOURCE_DIR}/tests/support/outside_tool.cpp)
    target_link_libraries(orva_test_outside_tool PUBLIC GTest::gtest)
  endif()
endfunction()

function(orva_add_test_folder dir)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  orva_test_outside_tool_library()
  file(GLOB _tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB _support CONFIGURE_DEPENDS ${dir}/support/*.cpp)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${dir})
  string(REPLACE "/" "_" prefix "${rel}")
  set(_support_libs "")
  foreach(s ${_support})
    get_filename_component(sbase ${s} NAME_WE)
    add_library(orva_test_support_${prefix}_${sbase} OBJECT ${s})
    target_link_libraries(orva_test_support_${prefix}_${sbase} PUBLIC ${T_LIBS} GTest::gtest GTest::gmock
                                                                      Threads::Threads)
    list(APPEND _support_libs orva_test_support_${prefix}_${sbase})
  endforeach()
  foreach(src ${_tests})
    get_filename_component(base ${src} NAME_WE)
    set(target "t_${prefix}_${base}")
    add_executable(${target} ${src})
    orva_test_pch(${target})
    target_link_libraries(${target} PRIVATE ${_support_libs} ${T_LIBS} orva_test_outside_tool GTest::gtest_main
                                            GTest::gmock Threads::Threads)
    if(base MATCHES "_oracle_test$")
      set(labels oracle)
    elseif(base MATCHES "_e2e_test$")
      set(labels e2e)
    elseif(base MATCHES "_e2e_threads_test$")
      set(labels e2e threads)
      add_dependencies(orva_threads_tests ${target})
    elseif(base MATCHES "_threads_test$")
      set(labels unit threads)
      add_dependencies(orva_threads_tests ${target})
    else()
      set(labels unit)
    endif()
    # One ctest entry per program: list-valued properties (two labels, several
    # variables) pass through set_tests_properties intact.
    add_test(NAME ${target} COMMAND ${target} --gtest_color=no)
    # Whatever a program logs or keeps in app data lands in a folder of its own in the
    # build tree, never in the machine's folders; tests that look at it set their own.
    set(_home "${PROJECT_BINARY_DIR}/test-home/${target}")
    file(MAKE_DIRECTORY "${_home}")
    set(_env ${ORVA_TEST_ENV} "ORVA_COMMON_APPDATA=${_home}/common" "XDG_DATA_HOME=${_home}/data"
        "XDG_STATE_HOME=${_home}/state" "ORVA_RUNTIME_DIR=${_home}/run")
    set_tests_properties(${target} PROPERTIES LABELS "${labels}" ENVIRONMENT "${_env}"
                                              SKIP_REGULAR_EXPRESSION "\norva-skipped: ${target}: [^\n]*\n$")
  endforeach()
endfunction()

function(orva_add_missing_tool_checks target)
  cmake_parse_arguments(M "" "" "BROKEN" ${ARGN})
  set(_no_tools "${PROJECT_BINARY_DIR}/test-home/no-tools")
  set(_broken_tools "${PROJECT_BINARY_DIR}/test-home/broken-tools")
  file(MAKE_DIRECTORY "${_no_tools}" "${_broken_tools}")
  foreach(tool ${M_BROKEN})
    file(WRITE "${_broken_tools}/${tool}" "#!/bin/sh\necho \"${tool} stand-in: failing at once\" >&2\nexit 1\n")
    file(CHMOD "${_broken_tools}/${tool}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  endforeach()
  get_test_property(${target} ENVIRONMENT _env)
  set(_modes fail skip)
  if(M_BROKEN)
    list(APPEND _modes broken)
  endif()
  foreach(mode ${_modes})
    add_test(NAME ${target}_without_tools_${mode}
             COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DEXPECT=${mode} -DPATH_DIR=${_no_tools}
                     -DBROKEN_DIR=${_broken_tools} -P ${PROJECT_SOURCE_DIR}/tests/support/run_without_tools.cmake)
    set_tests_properties(${target}_without_tools_${mode} PROPERTIES LABELS unit ENVIRONMENT "${_env}")
  endforeach()
endfunction()
