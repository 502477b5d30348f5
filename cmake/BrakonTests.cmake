# brakon_add_gtests(<target> [LABEL <label>] [EACH_CASE] [ALONE <suite>...]
#                   [EXCLUDE <suite>...] [TIMEOUT <seconds>] [ENVIRONMENT <var=value>...])
#
# Registers the GoogleTest cases of a test program with CTest. A sanitizer
# program takes about as long to start as a few dozen quick cases, so whole
# suites, in the program's own order, go together into entries of about
# thirty cases ("<target>/<FirstSuite>..<LastSuite>", run with
# --gtest_filter=<Suite>.*:<Suite>.*...): the start is paid once per entry.
# Each entry is labelled with its suites, so `ctest -L <Suite>` runs the one
# holding a suite. The suites of ALONE, and with EACH_CASE every suite, get
# one entry per case ("<target>/<Suite>.<Case>"): cases that take seconds
# each (a program under Xvfb) and gain from running side by side. The suites
# of EXCLUDE are left out (those a test of its own runs in a special
# environment).
#
# The suites are read after every link (--gtest_list_tests), so a new test is
# registered without anyone listing it. A failed entry's output names the
# failed cases ("[  FAILED  ] <Suite>.<Case>"), or ends at the "[ RUN      ]"
# line of the case that crashed.
set(BRAKON_LIST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/BrakonListSuites.cmake")

function(brakon_add_gtests target)
  cmake_parse_arguments(ARG "EACH_CASE" "LABEL;TIMEOUT" "ALONE;EXCLUDE;ENVIRONMENT" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL ${target})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  if(ARG_EACH_CASE)
    set(ARG_ALONE "*")
  endif()
  # ';' separates the lists on the command line of the script.
  string(REPLACE ";" "," alone "${ARG_ALONE}")
  string(REPLACE ";" "," exclude "${ARG_EXCLUDE}")
  string(REPLACE ";" "," environment "${ARG_ENVIRONMENT}")
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${tests_file}"
    COMMAND "${CMAKE_COMMAND}"
            -D "PROGRAM=$<TARGET_FILE:${target}>"
            -D "NAME=${target}"
            -D "LABEL=${ARG_LABEL}"
            -D "TIMEOUT=${ARG_TIMEOUT}"
            -D "ALONE=${alone}"
            -D "EXCLUDE=${exclude}"
            -D "ENVIRONMENT=${environment}"
            -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
            -D "OUT=${tests_file}"
            -P "${BRAKON_LIST_SUITES_SCRIPT}"
    VERBATIM)
  # Until the program is built, an entry that fails says so.
  file(WRITE "${include_file}"
    "if(EXISTS \"${tests_file}\")\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# A suite's output runs to thousands of lines: a failed entry keeps both its
# beginning and its end, where GoogleTest names the failed cases.
file(WRITE "${CMAKE_BINARY_DIR}/CTestCustom.cmake"
  "set(CTEST_CUSTOM_MAXIMUM_FAILED_TEST_OUTPUT_SIZE 1048576)\n"
  "set(CTEST_CUSTOM_TEST_OUTPUT_TRUNCATION middle)\n")
