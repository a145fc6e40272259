# Build time and size. Every test and benchmark executable links the large static libraries with
# their debug information; with the default linker and the debug information copied into each
# executable, linking costs several CPU-minutes of a cold build and about 8 GB of disk.
#
#   TARN_SPLIT_DWARF   keeps the debug information in .dwo files beside the objects: the linker
#                      then copies none of it into the executables (gdb reads the .dwo files).
#                      Off in sanitizer builds, whose reports read lines from the executable.
#   lld                links when it is installed (scripts/setup installs it): several times
#                      faster than the default linker on the large test executables. mold is
#                      no faster than lld here: a test program's link takes about 0.4 CPU-s
#                      with either; the links are about 2 % of a cold build.
#   TARN_UNITY_BUILD   compiles the sources of every library and test executable in batches of
#                      TARN_UNITY_BATCH files (default 32), one compiler run per batch (CMake's
#                      unity build): the JSON, Filament, ImGui and GoogleTest headers are then
#                      parsed once per batch instead of once per file, and the inline and
#                      template code they bring (the JSON library's above all) is optimised and
#                      written once per batch. Much of a batch's time is that shared work: the 32
#                      first sources of tarn_ar took 55 to 72 CPU-s in four batches of 8 and 27 to
#                      29 in one batch (compiled back to back, twice). A target whose last
#                      batch would be small sets a larger UNITY_BUILD_BATCH_SIZE of its own (g2g,
#                      the engine tests). The largest batch (the engine tests' 43 sources) needs
#                      about 1.7 GB of memory at -g1 (2.1 GB at -g), and the largest library
#                      (tarn_engine, 135 sources) still compiles in five batches side by side. The display tests are batched
#                      too (the sources that include SDL_syswm.h drop the X11 macros after it).
#                      Helpers local to a source file (anonymous namespace, static, enumerators of
#                      an unnamed enum) therefore need names of their own within their target: a
#                      clash is a compile error, or worse, an overload that silently wins; and a
#                      namespace declared by a header another source of the batch includes can
#                      hide one of the same name further out (qualify it: Tarn::Impl::...).
#                      A file that cannot share a batch sets SKIP_UNITY_BUILD_INCLUSION in its
#                      target's CMakeLists, with the reason.
#                      Every batch includes nlohmann/json.hpp first: Filament's utils/debug.h
#                      defines a macro assert_invariant that breaks the JSON header included
#                      after it (a single source includes the JSON header first). It comes
#                      through Core/JsonTemplates.h, which declares the JSON library's lexer,
#                      parser and serializer, compiled once in tarn_json_templates: a batch that
#                      reads or writes JSON leaves them to the linker (tarn_ar's first batch took
#                      13.9 CPU-s in place of 15.5, its machine code a fifth smaller).
#                      On by default, the fuzz build too (clang builds every library batched,
#                      the sanitizers and libFuzzer's coverage alike); -DTARN_UNITY_BUILD=OFF
#                      compiles file by file (to find a header that misses an include of its
#                      own, say).
#   TARN_DEBUG_INFO    how much debug information the objects carry: "lines" (the default, -g1:
#                      functions and source lines, which backtraces, sanitizer reports, perf and
#                      heaptrack read) or "full" (-g: also types and local variables, for gdb's
#                      print). The full level costs about 30 % of every compiler run, libraries
#                      and tests alike, more than any other single part of a batch: one batch of
#                      tarn_ar took 14.3 CPU-s at -O2 -g1 and 20.5 at -O2 -g, the engine tests'
#                      batch 35.6 at -Og -g1 and 50.3 at -Og -g (back to back on one core).
#                      Dropping only variable tracking (-fno-var-tracking) saves about half of it
#                      (17.0 CPU-s for that batch of tarn_ar).
#   TARN_PRECOMPILED_HEADERS
#                      three precompiled headers, each compiled once and shared by every target
#                      of its kind (CMake's REUSE_FROM): one for the libraries' batches, one for
#                      the test programs, one for the benchmarks. They hold what nearly every
#                      unit parses: the JSON library with Core/JsonTemplates.h, fmt, the hash
#                      maps, Filament's math, the common standard headers, and GoogleTest with
#                      GoogleMock or Google Benchmark. Parsing those took 3 to 4 CPU-s of every
#                      unit (GoogleTest, GoogleMock and the JSON library about 2 each), loading
#                      the header under half a second: the engine tests' batch took 53 CPU-s
#                      with it and 58 without; the header itself costs about 10 once. A whole
#                      cold build took 1,749 CPU-s with them and 1,936 without (two builds of
#                      two jobs side by side on a loaded machine).
#                      A header compiled with other flags than a unit's is not used (GCC checks
#                      the optimisation level, -fpie/-fpic and the macros the header reads),
#                      and the unit then parses the headers again: -Winvalid-pch names such a
#                      unit in the build's output. Every target that uses one links
#                      tarn_json_templates and fmt, which the header declares. GCC builds only
#                      (the fuzz build and clang compile without), on by default; ccache keeps
#                      caching the units that use one (the launcher sets the sloppiness it needs).
#                      -DTARN_PRECOMPILED_HEADERS=OFF parses every header in every unit again.

option(TARN_SPLIT_DWARF "Keep debug information in .dwo files beside the objects" ON)
set(TARN_DEBUG_INFO "lines" CACHE STRING "Debug information of the objects: lines (-g1) or full (-g)")
set_property(CACHE TARN_DEBUG_INFO PROPERTY STRINGS lines full)
if(NOT TARN_DEBUG_INFO MATCHES "^(lines|full)$")
    message(FATAL_ERROR "TARN_DEBUG_INFO is \"lines\" or \"full\", not \"${TARN_DEBUG_INFO}\"")
endif()
# The build type's -g comes first on the command line: a later -g1 sets the level.
if(TARN_DEBUG_INFO STREQUAL "lines" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options($<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
endif()

if(TARN_SPLIT_DWARF AND NOT TARN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<CONFIG:RelWithDebInfo,Debug>:-gsplit-dwarf>)
endif()

# GCC collects its garbage whenever its heap has grown past a threshold: from the first 128 MB
# on, about 5 % of a batch's CPU time. The first collection at 512 MB leaves out most of them:
# the engine tests' batch took 61.4 CPU-s in place of 64.2 and peaked at 1.75 GB in place of
# 1.65; 27 batches of libraries and tests 335 CPU-s in place of 347 (side by side on two cores
# no one else used, the machine at load 20-80).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:--param=ggc-min-heapsize=524288>)
endif()

include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" TARN_HAVE_LLD)
if(TARN_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# Every library, test and benchmark builds batched and the whole suite passes so.
option(TARN_UNITY_BUILD "Compile libraries and tests in batches of sources (unity build)" ON)
set(TARN_UNITY_BATCH 32 CACHE STRING "Sources per batch of a unity build")
if(TARN_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${TARN_UNITY_BATCH})
    # A batch includes its sources, so GCC takes every test fixture or helper type of a source
    # file's anonymous namespace for one of a header and warns on each class built on it (every
    # TEST_F): noise in a batch, where each source still is its own file.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-subobject-linkage)
    endif()
endif()

# The build-system targets of <dir> and its subfolders, into <out>.
function(_tarn_targets_below dir out)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        _tarn_targets_below("${subdir}" below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Puts the JSON header (with the declarations of Core/JsonTemplates.h) first in every unity batch
# of the targets of <dir> and its subfolders, and links each such target to tarn_json_templates,
# which compiles what they declare.
# A target with a single C++ source to batch compiles it as it is: its batch would gain nothing
# and the JSON header alone costs 2 to 5 CPU-s in a unit that does not use it (most benchmarks).
function(tarn_unity_json_first dir)
    _tarn_targets_below("${dir}" targets)
    foreach(target ${targets})
        get_target_property(unity ${target} UNITY_BUILD)
        if(NOT unity)
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        set(batched 0)
        foreach(source ${sources})
            if(source MATCHES "\\.(cpp|cc|cxx)$")
                get_source_file_property(skip "${source}" TARGET_DIRECTORY ${target}
                                         SKIP_UNITY_BUILD_INCLUSION)
                if(NOT skip)
                    math(EXPR batched "${batched} + 1")
                endif()
            endif()
        endforeach()
        if(batched LESS 2)
            set_property(TARGET ${target} PROPERTY UNITY_BUILD OFF)
        else()
            set_property(TARGET ${target} PROPERTY UNITY_BUILD_CODE_BEFORE_INCLUDE
                         "#include \"${PROJECT_SOURCE_DIR}/src/Tarn/Core/JsonTemplates.h\"")
            target_link_libraries(${target} PRIVATE tarn_json_templates)
        endif()
    endforeach()
endfunction()

# The precompiled headers' contents. The JSON header comes first, as in every batch, before
# Filament's utils/debug.h (see TARN_UNITY_BUILD above).
set(_tarn_pch_common
    "${PROJECT_SOURCE_DIR}/src/Tarn/Core/JsonTemplates.h"
    <fmt/format.h> <tsl/robin_map.h> <tsl/robin_set.h>
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <filesystem> <fstream>
    <functional> <iostream> <map> <memory> <mutex> <optional> <set> <sstream> <string>
    <string_view> <thread> <unordered_map> <unordered_set> <utility> <variant> <vector>)

set(_tarn_build_speed_dir "${CMAKE_CURRENT_LIST_DIR}")
option(TARN_PRECOMPILED_HEADERS "Shared precompiled headers for the libraries, tests and benchmarks" ON)
if(TARN_PRECOMPILED_HEADERS AND (NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR TARN_FUZZ))
    set(TARN_PRECOMPILED_HEADERS OFF)
endif()
# ccache caches a unit that uses a precompiled header only when told not to mind the macros and
# times the header may hide, and the header just made.
if(TARN_PRECOMPILED_HEADERS AND CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        "${CCACHE_PROGRAM}")
endif()

# A target that makes a precompiled header for others: an object library of no source of its
# own, compiled with the flags of the targets that reuse it.
function(_tarn_pch_donor name pic)
    add_library(${name} OBJECT "${_tarn_build_speed_dir}/PrecompiledHeaders.cpp")
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ${pic} UNITY_BUILD OFF)
    if(NOT pic)
        # The flag CMake gives the executables' sources.
        target_compile_options(${name} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    endif()
    target_link_libraries(${name} PRIVATE tarn_json_templates ${TARN_FMT} tsl::robin_map
                          filament::math ${ARGN})
endfunction()

# tarn_shared_precompiled_headers(<dir>): gives the targets of <dir> and its subfolders their
# kind's precompiled header: the batched libraries of src/, the test programs of tests/ and the
# benchmarks of bench/.
function(tarn_shared_precompiled_headers dir)
    if(NOT TARN_PRECOMPILED_HEADERS)
        return()
    endif()
    if(NOT TARGET tarn_pch_library)
        _tarn_pch_donor(tarn_pch_library ON)
        target_precompile_headers(tarn_pch_library PRIVATE
                                  ${_tarn_pch_common} <math/mat4.h> <math/vec3.h> <math/quat.h>)
        if(TARN_BUILD_TESTS)
            _tarn_pch_donor(tarn_pch_tests OFF GTest::gtest GTest::gmock)
            tarn_test_sources_defaults(tarn_pch_tests PRIVATE)
            target_precompile_headers(tarn_pch_tests PRIVATE
                                      ${_tarn_pch_common} <math/mat4.h> <math/vec3.h> <math/quat.h>
                                      <gtest/gtest.h> <gmock/gmock.h>)
        endif()
        if(TARN_BUILD_BENCH)
            _tarn_pch_donor(tarn_pch_bench OFF benchmark::benchmark)
            target_precompile_headers(tarn_pch_bench PRIVATE
                                      ${_tarn_pch_common} <benchmark/benchmark.h>)
        endif()
    endif()
    _tarn_targets_below("${dir}" targets)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        get_target_property(source_dir ${target} SOURCE_DIR)
        set(donor "")
        if(type STREQUAL "STATIC_LIBRARY" AND source_dir MATCHES "^${PROJECT_SOURCE_DIR}/src(/|$)")
            # Only the batched libraries: a library of one source parses its headers once anyway.
            get_target_property(unity ${target} UNITY_BUILD)
            if(unity)
                set(donor tarn_pch_library)
            endif()
        elseif(type STREQUAL "EXECUTABLE" AND source_dir MATCHES "^${PROJECT_SOURCE_DIR}/tests(/|$)"
               AND TARGET tarn_pch_tests)
            # A test program; a helper program the tests start (no GoogleTest) goes without.
            get_target_property(links ${target} LINK_LIBRARIES)
            if("GTest::gtest" IN_LIST links)
                set(donor tarn_pch_tests)
            endif()
        elseif(type STREQUAL "EXECUTABLE" AND source_dir MATCHES "^${PROJECT_SOURCE_DIR}/bench(/|$)"
               AND TARGET tarn_pch_bench)
            set(donor tarn_pch_bench)
        endif()
        if(donor)
            target_precompile_headers(${target} REUSE_FROM ${donor})
            target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch>)
            target_link_libraries(${target} PRIVATE tarn_json_templates ${TARN_FMT})
        endif()
    endforeach()
endfunction()
