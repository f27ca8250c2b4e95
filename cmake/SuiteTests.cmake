# Run after a test binary is linked (cmake -P): lists its tests and writes CTEST_FILE, which adds
# one ctest test per test suite, running the binary once with a filter for that suite.
#
# A test process under the sanitizers spends most of a second starting and exiting (registering
# and scanning the instrumented binary's data), so one process per test case would spend more
# time there than in many of the tests themselves; the suites still run in parallel.
#
# Arguments: TEST_EXECUTABLE, TEST_WORKING_DIR, CTEST_FILE, and TEST_TIMEOUT and TEST_COST, a
# test case's time limit in seconds and its relative cost.

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 120
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${output}\n${errors}")
endif()

# Suite lines start in the first column and end with '.', optionally followed by a comment
# ("Suite.  # TypeParam = ..."); test lines are indented.
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT DEFINED count_${suite})
      list(APPEND suites "${suite}")
      set(count_${suite} 0)
    endif()
  elseif(line MATCHES "^  [^ ]" AND NOT suite STREQUAL "")
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

get_filename_component(binary "${TEST_EXECUTABLE}" NAME)
set(script "")
foreach(suite IN LISTS suites)
  # Each test of the suite keeps the time a test had alone, up to half an hour for the suite.
  math(EXPR timeout "${TEST_TIMEOUT} * ${count_${suite}}")
  if(timeout GREATER 1800)
    set(timeout 1800)
  endif()
  # Longer suites start first in a parallel run, so none finishes alone at its end.
  math(EXPR cost "${TEST_COST} * ${count_${suite}}")
  # The binary's name keeps two binaries' suites of one name apart.
  string(APPEND script
    "add_test([==[${binary}:${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${binary}:${suite}]==] PROPERTIES WORKING_DIRECTORY "
    "[==[${TEST_WORKING_DIR}]==] TIMEOUT ${timeout} COST ${cost})\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
