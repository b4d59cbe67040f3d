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
#     other *_test.cpp    -> unit
#   Tests run with ORVA_TEST_FIXTURES and ORVA_SHARED_DATA set.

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

# The shared test data (ITU fax charts) lies beside the checkout; a clone made
# elsewhere falls back to the workplace copy.
get_filename_component(ORVA_SHARED_DATA "${PROJECT_SOURCE_DIR}/../shared/data" ABSOLUTE)
if(NOT EXISTS "${ORVA_SHARED_DATA}" AND EXISTS "/work/shared/data")
  set(ORVA_SHARED_DATA "/work/shared/data")
endif()
set(ORVA_TEST_ENV
    "ORVA_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
    "ORVA_SHARED_DATA=${ORVA_SHARED_DATA}"
    "ORVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "ORVA_BINARY_DIR=${PROJECT_BINARY_DIR}")

# The ThreadSanitizer build compiles only the concurrency tests (and what they link).
add_custom_target(orva_threads_tests)

function(orva_add_test_folder dir)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB _support CONFIGURE_DEPENDS ${dir}/support/*.cpp)
  foreach(src ${_tests})
    get_filename_component(base ${src} NAME_WE)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${dir})
    string(REPLACE "/" "_" prefix "${rel}")
    set(target "t_${prefix}_${base}")
    add_executable(${target} ${src} ${_support})
    target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock Threads::Threads)
    if(base MATCHES "_oracle_test$")
      set(labels oracle)
    elseif(base MATCHES "_e2e_test$")
      set(labels e2e)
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
    set_tests_properties(${target} PROPERTIES LABELS "${labels}" ENVIRONMENT "${_env}")
  endforeach()
endfunction()
