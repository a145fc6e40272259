// The first look at an HDF5 file (the structure walk that the readers' checking child runs),
// here in the harness's own process, so that the fuzzer sees which of the walk's paths an input
// takes; the readers' harnesses (point clouds, street views, shape mirrors) reach it only in the
// child, whose coverage the fuzzer never receives.

#include "FuzzSupport.h"

// The checking child limits the memory it may take (Hdf5FileCheck::MEMORY_LIMIT): there a request
// of the library beyond it fails and the walk answers "damaged". The same here: an allocation of
// more than 512 MB is refused with a null pointer instead of ending the run.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=512";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    Tarn::Format::Hdf5FileCheck::walk(TarnFuzz::WriteInput(data, size, "input.h5"));
    return 0;
}
