# Registers a GoogleTest executable with CTest one test per suite (Suite, or
# Instance/Suite for a parameterised one), each running that suite's cases in one
# process. The suites are listed after every build, as gtest_discover_tests lists
# cases: a new case or suite needs no new CMake run.
#
# Run as a script (cmake -P) after the build, it writes the CTest file for one
# executable: TEST_EXECUTABLE, CTEST_FILE, WORKING_DIRECTORY, LABEL and TIMEOUT name
# what to run and how.

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKING_DIRECTORY}"
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  foreach(line IN LISTS lines)
    # A suite's line is its name and a dot, then perhaps "  # TypeParam = ..."; its
    # cases follow indented.
    if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND script
        "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES LABELS ${LABEL} TIMEOUT ${TIMEOUT}"
        " WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==])\n")
    endif()
  endforeach()
  if(script STREQUAL "")
    message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite:\n${listing}")
  endif()
  file(WRITE "${CTEST_FILE}" "${script}")
  return()
endif()

set(ORMID_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# Lists the suites of `target` after each build and registers them with CTest under
# `label`, each with `timeout` seconds for all its cases.
function(ormid_register_test_suites target label timeout)
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
      -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
      -D "CTEST_FILE=${ctest_file}"
      -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
      -D "LABEL=${label}"
      -D "TIMEOUT=${timeout}"
      -P "${ORMID_TEST_SUITES_SCRIPT}"
    BYPRODUCTS "${ctest_file}"
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS [==[${ctest_file}]==])\n"
    "  include([==[${ctest_file}]==])\n"
    "else()\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
