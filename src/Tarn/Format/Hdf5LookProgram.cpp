// tessary-hdf5-look: the first look at an HDF5 file in a process of its own (Hdf5FileCheck), run
// by the editor's checking child as
//   tessary-hdf5-look <file> <memory limit in bytes> <time limit in s> <parent's pid>
// It ends with Hdf5FileCheck::LOOK_SOUND or LOOK_DAMAGED; a crash ends it by its signal.

#include <cstdio>
#include <cstdlib>

#include <malloc.h>
#include <unistd.h>

#include "Tarn/Core/HelperProgram.h"
#include "Tarn/Format/Hdf5FileCheck.h"

#if defined(__SANITIZE_ADDRESS__)
#define TARN_HDF5_LOOK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARN_HDF5_LOOK_ASAN 1
#endif
#endif

#ifdef TARN_HDF5_LOOK_ASAN
// Built with the address sanitizer, which reserves far more address space than any limit would
// leave: an allocation beyond the memory limit fails as it does under the limit (the library
// then reports its error), a fault in the library ends the program by its signal, and what the
// library leaves allocated at the end is no report.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=512:handle_segv=0:"
           "detect_leaks=0";
}
#endif

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <file> <memory limit in bytes> <time limit in s> <pid>\n",
                     argv[0]);
        return 2;
    }
#ifdef TARN_HDF5_LOOK_ASAN
    const unsigned long long memoryLimit = 0;
#else
    const unsigned long long memoryLimit = std::strtoull(argv[2], nullptr, 10);
#endif
    Tarn::HelperProgram::prepare(std::strtol(argv[4], nullptr, 10),
                                 static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)),
                                 memoryLimit);
    // Memory the library allocates or frees is filled with a pattern, so that a read of memory
    // it never wrote crashes here every time rather than by the chance of what it held.
    ::mallopt(M_PERTURB, 0xbe);
    const bool sound = Tarn::Format::Hdf5FileCheck::walk(argv[1]);
    // No exit handlers (a sanitizer's leak report would read as a crash).
    ::_exit(sound ? Tarn::Format::Hdf5FileCheck::LOOK_SOUND
                  : Tarn::Format::Hdf5FileCheck::LOOK_DAMAGED);
}
