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
#                      TARN_UNITY_BATCH files (default 32), one compiler run per batch (CMake's
#                      unity build): the JSON, Filament, ImGui and GoogleTest headers are then
#                      parsed once per batch instead of once per file, and the inline and
#                      template code they bring (the JSON library's above all) is optimised and
#                      written once per batch. Much of a batch's time is that shared work: the 32
#                      first sources of tarn_ar took 55 to 72 CPU-s in four batches of 8 and 27 to
#                      29 in one batch (compiled back to back, twice). A target whose last
#                      batch would be small sets a larger UNITY_BUILD_BATCH_SIZE of its own (g2g,
#                      the engine tests). The largest batch (the engine tests' 43 sources) needs
#                      about 1.5 GB of memory at -g1 (2.1 GB at -g), and the largest library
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
#   Not taken: a precompiled header of the JSON, GoogleTest and standard headers for the tests.
#   It took a batch of 32 test sources from 31 and 26 CPU-s to 30 and 26 (back to back, twice,
#   on a loaded machine), not counting the header's own 13 CPU-s: most of a batch's parsing time
#   is the template code its own sources instantiate, which a precompiled header does not save,
#   and loading the 170 MB header costs about what parsing it did. Measured again with the JSON,
#   GoogleTest, GoogleMock, Filament math and 20 standard headers: the engine tests' batch took
#   33.3 CPU-s with it and 33.8 without (the header itself 6.3). A batch's time is its own code:
#   in tarn_ar's first batch 58 % of the machine code is the JSON library's templates (parser,
#   serializer, conversions) instantiated for that batch, in the engine tests' batch 72 % is
#   the tests' own functions.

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

# Puts the JSON header (with the declarations of Core/JsonTemplates.h) first in every unity batch
# of the targets of <dir> and its subfolders, and links each such target to tarn_json_templates,
# which compiles what they declare.
# A target with a single C++ source to batch compiles it as it is: its batch would gain nothing
# and the JSON header alone costs 2 to 5 CPU-s in a unit that does not use it (most benchmarks).
function(tarn_unity_json_first dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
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
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        tarn_unity_json_first("${subdir}")
    endforeach()
endfunction()
