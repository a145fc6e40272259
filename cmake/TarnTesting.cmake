include(GoogleTest)

# tarn_add_test(<name> SOURCES ... LIBS ... [DISPLAY] [OWN_DISPLAY] [LOCK <resource>]
#               [COSTS <suite> <seconds> ...])
#
# One GoogleTest executable per library, named after it: tarn_<library>_tests, and
# tarn_<library>_display_tests for what needs an X server. DISPLAY marks every test of the
# executable with the label "display" (they need an X server: scripts/test runs ctest under
# xvfb-run). LOCK keeps its tests from running at the same time as other tests holding the same
# resource (for example tests that move the shared X server's one pointer). OWN_DISPLAY runs each
# test on a virtual X server of its own (tests/OwnDisplay.sh): tests that type need it, as any
# window shown on a shared server takes the keyboard focus. COSTS gives the measured seconds of
# the executable's slow test suites: a ctest without timing history of its own (a fresh clone,
# CI) starts the costliest tests first, so that a long suite does not begin last on a machine of
# few cores.
# TARN_TEST_OPTIMIZATION (default -Og) is the level the tests' own sources compile at in place of
# the build type's (the libraries they test keep theirs): -Og costs less compile time than -O2,
# and the suite's time goes mostly into the libraries and the display. -O0 saves nothing over it:
# unoptimised, every small inline function the tests use is compiled and written out on its own
# (15 test batches took 196 CPU-s at -O0 and 199 at -Og, side by side on two cores no one else
# used). An empty value
# (-DTARN_TEST_OPTIMIZATION=) compiles them at the build type's level.
set(TARN_TEST_OPTIMIZATION "-Og" CACHE STRING "Optimization flag of the test executables' sources")
# ctest runs each test suite of an executable in one process (ctest -R takes suite names; pass
# --gtest_filter to the executable for a single case): a test process spends about a fifth of a
# second loading its shared libraries, more than most cases take, and one process per case costs
# the suite several CPU-minutes. -DTARN_TEST_PER_CASE=ON registers one ctest test per case.
option(TARN_TEST_PER_CASE "One ctest test per GoogleTest case in place of one per test suite" OFF)
set(_tarn_testing_dir "${CMAKE_CURRENT_LIST_DIR}")

# tarn_sanitizer_defaults(<target>): in a sanitizer build, the program carries the leak checker's
# suppressions (tests/lsan.supp) and stops at undefined behaviour, wherever it runs: ctest, test
# discovery at build time, the end-to-end scripts (the editor and the content server) or by hand.
# Nothing in other builds.
function(tarn_sanitizer_defaults target)
    if(TARN_SANITIZE)
        target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/SanitizerDefaults.cpp")
        target_compile_definitions(${target} PRIVATE
            TARN_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/lsan.supp")
        # Its dlclose() keeps Mesa's driver loaded until the leak check; the GL libraries that the
        # program loads at run time must find it, so the program exports it. It compiles on its
        # own: the C library's link.h brings elf.h's macros, which no batch of the program's own
        # sources should see.
        set(unload "${PROJECT_SOURCE_DIR}/tests/SanitizerDriverUnload.cpp")
        target_sources(${target} PRIVATE "${unload}")
        set_source_files_properties("${unload}" TARGET_DIRECTORY ${target}
            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        target_link_options(${target} PRIVATE "LINKER:--export-dynamic-symbol=dlclose")
    endif()
endfunction()

# The tests' own sources and their support libraries: the shared test headers are included by
# their place under tests/Tarn ("Scene/DisplayTestSupport.h",
# "Studio/IntegrationUI/Document/DocumentTestSupport.h"), the fixtures and data at hand, and they
# compile at TARN_TEST_OPTIMIZATION.
function(tarn_test_sources_defaults target scope)
    target_include_directories(${target} ${scope} "${PROJECT_SOURCE_DIR}/tests/Tarn")
    target_compile_definitions(${target} PRIVATE
        TESSARY_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
        TESSARY_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    if(TARN_TEST_OPTIMIZATION)
        target_compile_options(${target} PRIVATE
            $<$<CONFIG:RelWithDebInfo,Release>:${TARN_TEST_OPTIMIZATION}>)
    endif()
endfunction()

# tarn_add_test_support(<name> SOURCES ... LIBS ...)
#
# Test support that several test executables share (fixtures, fake servers, checkers): a small
# static library compiled once, which each executable that uses it links. LIBS are public: the
# support's headers name what it links.
function(tarn_add_test_support name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS} GTest::gtest GTest::gmock)
    tarn_test_sources_defaults(${name} PUBLIC)
endfunction()

function(tarn_add_test name)
    cmake_parse_arguments(ARG "DISPLAY;OWN_DISPLAY" "LOCK" "SOURCES;LIBS;COSTS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    tarn_test_sources_defaults(${name} PRIVATE)
    set(labels unit)
    if(ARG_DISPLAY OR ARG_OWN_DISPLAY)
        set(labels display)
    endif()
    if(ARG_OWN_DISPLAY)
        # Test discovery and every test run through this launcher.
        set_target_properties(${name} PROPERTIES
            CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/OwnDisplay.sh")
    endif()
    set(properties LABELS "${labels}")
    if(ARG_LOCK)
        list(APPEND properties RESOURCE_LOCK "${ARG_LOCK}")
    endif()
    # Test discovery runs the program outside ctest: leaks reported there would stop the build.
    tarn_sanitizer_defaults(${name})
    if(TARN_TEST_PER_CASE)
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
    else()
        # The suites are listed once the program is linked (cmake/TarnDiscoverSuites.cmake).
        set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
        get_property(emulator TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR)
        add_custom_command(TARGET ${name} POST_BUILD
            BYPRODUCTS "${ctest_file}"
            COMMAND "${CMAKE_COMMAND}"
                -D "TEST_EXECUTABLE=$<TARGET_FILE:${name}>"
                -D "TEST_EMULATOR=${emulator}"
                -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
                -D "TEST_LABELS=${labels}"
                -D "TEST_LOCK=${ARG_LOCK}"
                -D "TEST_COSTS=${ARG_COSTS}"
                -D TEST_TIMEOUT=60
                -D "CTEST_FILE=${ctest_file}"
                -P "${_tarn_testing_dir}/TarnDiscoverSuites.cmake"
            VERBATIM)
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${ctest_file}")
    endif()
endfunction()

# tarn_add_bench(<name> SOURCES ... LIBS ...): a Google Benchmark executable under bench/.
function(tarn_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
    target_compile_definitions(${name} PRIVATE
        TESSARY_BENCH_INPUT_DIR="${PROJECT_SOURCE_DIR}/../shared/bench"
        TESSARY_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()
