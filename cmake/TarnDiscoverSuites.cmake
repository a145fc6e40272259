# Run after a test executable is linked (cmake -P): lists its GoogleTest cases and writes a ctest
# file with one test per test suite, which runs the suite's cases in one process
# (--gtest_filter=Suite.*). Starting a test process costs about a fifth of a second of loading
# shared libraries, more than most cases take.
#
# Variables: TEST_EXECUTABLE, TEST_EMULATOR (a launcher, may be empty), TEST_WORKING_DIR,
# TEST_LABELS, TEST_LOCK (may be empty), TEST_COSTS (suite names each followed by its COST, may
# be empty), TEST_TIMEOUT (seconds, for the listing), CTEST_FILE.
cmake_policy(VERSION 3.25)

execute_process(
    COMMAND ${TEST_EMULATOR} "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    TIMEOUT ${TEST_TIMEOUT}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE "${CTEST_FILE}")
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}\n${errors}")
endif()

get_filename_component(program_name "${TEST_EXECUTABLE}" NAME)
string(REPLACE "\n" ";" lines "${output}")
set(content "")
set(suites "")
foreach(line IN LISTS lines)
    # A suite line: "Suite." or "Prefix/Suite/0.  # TypeParam = int"; its cases follow indented.
    if(NOT line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
        continue()
    endif()
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_" OR suite IN_LIST suites)
        continue()
    endif()
    list(APPEND suites "${suite}")
    # A suite of the same name in another executable gets the program's name after its own.
    string(MAKE_C_IDENTIFIER "tarn_suite_${suite}" seen)
    set(properties "LABELS [==[${TEST_LABELS}]==] WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]")
    if(TEST_LOCK)
        string(APPEND properties " RESOURCE_LOCK [==[${TEST_LOCK}]==]")
    endif()
    list(FIND TEST_COSTS "${suite}" cost_at)
    if(cost_at GREATER -1)
        math(EXPR cost_at "${cost_at} + 1")
        list(GET TEST_COSTS ${cost_at} cost)
        string(APPEND properties " COST ${cost}")
    endif()
    set(command "")
    foreach(part IN LISTS TEST_EMULATOR)
        string(APPEND command " [==[${part}]==]")
    endforeach()
    string(APPEND command " [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==]")
    string(APPEND content
        "if(DEFINED ${seen})\n"
        "  set(tarn_suite_name [==[${suite}@${program_name}]==])\n"
        "else()\n"
        "  set(${seen} 1)\n"
        "  set(tarn_suite_name [==[${suite}]==])\n"
        "endif()\n"
        "add_test(\"\${tarn_suite_name}\"${command})\n"
        "set_tests_properties(\"\${tarn_suite_name}\" PROPERTIES ${properties})\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
