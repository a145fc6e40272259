# Build time and size. Every test and benchmark executable links the large static libraries with
# their debug information; with the default linker and the debug information copied into each
# executable, linking costs several CPU-minutes of a cold build and about 8 GB of disk.
#
#   TARN_SPLIT_DWARF   keeps the debug information in .dwo files beside the objects: the linker
#                      then copies none of it into the executables (gdb reads the .dwo files).
#                      Off in sanitizer builds, whose reports read lines from the executable.
#   lld                links when it is installed (scripts/setup installs it): several times
#                      faster than the default linker on the large test executables.

option(TARN_SPLIT_DWARF "Keep debug information in .dwo files beside the objects" ON)

if(TARN_SPLIT_DWARF AND NOT TARN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<CONFIG:RelWithDebInfo,Debug>:-gsplit-dwarf>)
endif()

include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" TARN_HAVE_LLD)
if(TARN_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()
