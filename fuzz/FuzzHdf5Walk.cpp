// The first look at an HDF5 file (the structure walk that the readers' checking child runs),
// here in the harness's own process, so that the fuzzer sees which of the walk's paths an input
// takes; the readers' harnesses (point clouds, street views, shape mirrors) reach it only in the
// child, whose coverage the fuzzer never receives.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    Tarn::Format::Hdf5FileCheck::walk(TarnFuzz::WriteInput(data, size, "input.h5"));
    return 0;
}
