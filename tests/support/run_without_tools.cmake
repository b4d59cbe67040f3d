# Runs a test program whose tests need outside tools without them, and checks what it
# does then: -DEXPECT=fail runs it under CI=true with a PATH that holds nothing, where it
# must exit 1 and say what is not installed; -DEXPECT=skip does the same without CI,
# where it must exit 0 and end with the "orva-skipped:" lines that make ctest show it
# skipped; -DEXPECT=broken puts stand-ins that fail at once before the PATH, where its
# tests must fail (exit 1, failures reported) and the program must not crash.
# Arguments: -DPROGRAM=<test program> -DEXPECT=fail|skip|broken -DPATH_DIR=<an empty
# folder> -DBROKEN_DIR=<the folder of failing stand-ins>.
if(EXPECT STREQUAL "broken")
  set(ENV{PATH} "${BROKEN_DIR}:$ENV{PATH}")
else()
  set(ENV{PATH} "${PATH_DIR}")
endif()
if(EXPECT STREQUAL "fail")
  set(ENV{CI} "true")
else()
  unset(ENV{CI})
endif()
execute_process(COMMAND "${PROGRAM}" --gtest_color=no RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
get_filename_component(name "${PROGRAM}" NAME)
if(EXPECT STREQUAL "fail")
  set(expected_rc 1)
  set(expected_line "not installed[^\n]*\\(CI=true: nothing may be missing\\)")
elseif(EXPECT STREQUAL "skip")
  set(expected_rc 0)
  set(expected_line "\norva-skipped: ${name}: [^\n]*not installed[^\n]*\n$")
else()
  set(expected_rc 1)
  set(expected_line "\n\\[  FAILED  \\] [0-9]+ tests?, listed below")
endif()
if(NOT rc STREQUAL "${expected_rc}" OR NOT out MATCHES "${expected_line}")
  message(FATAL_ERROR "${name} without outside tools (${EXPECT}): exit ${rc}, expected ${expected_rc} and a line "
                      "matching '${expected_line}'; its output:\n${out}")
endif()
message(STATUS "${name} without outside tools (${EXPECT}): exit ${rc} as expected")
