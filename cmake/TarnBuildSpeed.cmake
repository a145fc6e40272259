# Build time and size. Every test and benchmark executable links the large static libraries with
# their debug information; with the default linker and the debug information copied into each
# executable, linking costs several CPU-minutes of a cold build and about 8 GB of disk.
#
#   TARN_SPLIT_DWARF   keeps the debug information in .dwo files beside the objects: the linker
#                      then copies none of it into the executables (gdb reads the .dwo files).
#                      Off in sanitizer builds, whose reports read lines from the executable.
#   lld                links when it is installed (scripts/setup installs it): several times
#                      faster than the default linker on the large test executables.
#   TARN_UNITY_BUILD   compiles the sources of every library and test executable in batches of
#                      TARN_UNITY_BATCH files, one compiler run per batch (CMake's unity build):
#                      the JSON, Filament, ImGui and GoogleTest headers are then parsed once per
#                      batch instead of once per file (the libraries compile in about half the
#                      CPU time, the tests in about a third). Helpers local to a source file
#                      (anonymous namespace, static) therefore need names of their own within
#                      their target: a clash is a compile error, or worse, an overload that
#                      silently wins. A file that cannot share a batch sets
#                      SKIP_UNITY_BUILD_INCLUSION in its target's CMakeLists, with the reason.
#                      Every batch includes nlohmann/json.hpp first: Filament's utils/debug.h
#                      defines a macro assert_invariant that breaks the JSON header included
#                      after it (a single source includes the JSON header first).
#                      On by default, the fuzz build too (clang builds every library batched,
#                      the sanitizers and libFuzzer's coverage alike); -DTARN_UNITY_BUILD=OFF
#                      compiles file by file (to find a header that misses an include of its
#                      own, say).

option(TARN_SPLIT_DWARF "Keep debug information in .dwo files beside the objects" ON)

if(TARN_SPLIT_DWARF AND NOT TARN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<CONFIG:RelWithDebInfo,Debug>:-gsplit-dwarf>)
endif()

include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" TARN_HAVE_LLD)
if(TARN_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# Every library, test and benchmark builds batched and the whole suite passes so.
option(TARN_UNITY_BUILD "Compile libraries and tests in batches of sources (unity build)" ON)
set(TARN_UNITY_BATCH 8 CACHE STRING "Sources per batch of a unity build")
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

# Puts the JSON header first in every unity batch of the targets of <dir> and its subfolders.
function(tarn_unity_json_first dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(unity ${target} UNITY_BUILD)
        if(unity)
            set_property(TARGET ${target} PROPERTY UNITY_BUILD_CODE_BEFORE_INCLUDE
                         "#include <nlohmann/json.hpp>")
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        tarn_unity_json_first("${subdir}")
    endforeach()
endfunction()
