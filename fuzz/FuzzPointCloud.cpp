// Point-cloud files (PCD, PLY, and the HDF5 grid and Potree containers) through the context's
// point-cloud factory, which picks the reader, then drawn for a few frames (grid sections and
// Potree nodes are read as they are drawn). TARN_FUZZ_EXTENSION names the file kind.

#include "FuzzPointCloudFrames.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    TarnFuzz::ShowPointCloud(TarnFuzz::WriteHdf5Input(data, size, "input." TARN_FUZZ_EXTENSION));
    return 0;
}
