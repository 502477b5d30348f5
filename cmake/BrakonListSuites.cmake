# Writes the CTest entries of one GoogleTest program (see BrakonTests.cmake).
# -D PROGRAM NAME LABEL TIMEOUT WORKING_DIRECTORY OUT, and ALONE, EXCLUDE and
# ENVIRONMENT as comma-separated lists (ALONE "*": every suite); run as a post-build step.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "," ";" alone "${ALONE}")
string(REPLACE "," ";" exclude "${EXCLUDE}")
string(REPLACE "," ";" environment "${ENVIRONMENT}")

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKING_DIRECTORY}"
                TIMEOUT 120
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

# No test name holds a bracket or a semicolon; a listing that does would
# break the lists below, so it stops the build instead.
if(listing MATCHES "[][;]")
  string(REGEX REPLACE "#[^\n]*" "" names "${listing}")
  if(names MATCHES "[][;]")
    message(FATAL_ERROR "${PROGRAM}: a test name with a bracket or a semicolon")
  endif()
endif()
# Only the names matter: the comments of typed and value-parameterised tests go.
string(REGEX REPLACE "[ \t]*#[^\n]*" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set("cases_${suite}" "")
  elseif(suite AND line MATCHES "^  +([^ ]+)$")
    list(APPEND "cases_${suite}" "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(script "# Written by BrakonListSuites.cmake from ${PROGRAM} --gtest_list_tests\n")
macro(add_entry name filter cost skip labels)
  string(APPEND script
    "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
    " LABELS [==[${labels}]==] TIMEOUT ${TIMEOUT} COST ${cost}")
  if(environment)
    string(APPEND script " ENVIRONMENT [==[${environment}]==]")
  endif()
  # Only an entry of one case may say it was skipped: in a suite, a skipped
  # case must not hide a failed one.
  if(${skip})
    string(APPEND script " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
  endif()
  string(APPEND script ")\n")
endmacro()

# Suites that need no entry of their own per case go together, in the
# program's own order, into entries of about GROUP_CASES cases: each entry
# starts the program once, and a program start under the sanitizers costs
# about as much as a few dozen quick cases. An entry's labels name its suites,
# so `ctest -L <Suite>` still runs the entry holding a suite.
set(group_cases 30)
set(group "")
set(group_count 0)
set(group_index 0)
macro(flush_group)
  if(group)
    list(LENGTH group suites_in_group)
    math(EXPR group_index "${group_index} + 1")
    string(REPLACE ";" ".*:" filter "${group}")
    set(one FALSE)
    if(group_count EQUAL 1)
      set(one TRUE)
    endif()
    if(suites_in_group EQUAL 1)
      set(entry "${NAME}/${group}")
    else()
      list(GET group 0 first)
      list(GET group -1 last)
      set(entry "${NAME}/${first}..${last}")
    endif()
    set(entry_labels "${LABEL};${group}")
    add_entry("${entry}" "${filter}.*" ${group_count} ${one} "${entry_labels}")
    set(group "")
    set(group_count 0)
  endif()
endmacro()

foreach(suite IN LISTS suites)
  if(suite MATCHES "^DISABLED_" OR suite IN_LIST exclude)
    continue()
  endif()
  set(cases "")
  foreach(case IN LISTS "cases_${suite}")
    if(NOT case MATCHES "^DISABLED_")
      list(APPEND cases "${case}")
    endif()
  endforeach()
  list(LENGTH cases count)
  if(count EQUAL 0)
    continue()
  endif()
  if(ALONE STREQUAL "*" OR suite IN_LIST alone)
    foreach(case IN LISTS cases)
      # The cases that run alone take seconds each: they start first.
      add_entry("${NAME}/${suite}.${case}" "${suite}.${case}" 50 TRUE "${LABEL};${suite}")
    endforeach()
  else()
    list(APPEND group "${suite}")
    math(EXPR group_count "${group_count} + ${count}")
    if(group_count GREATER_EQUAL group_cases)
      flush_group()
    endif()
  endif()
endforeach()
flush_group()

file(WRITE "${OUT}" "${script}")
