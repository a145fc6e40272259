// Point-cloud files (PCD, PLY, and the HDF5 grid and Potree containers) through the context's
// point-cloud factory, which picks the reader. TARN_FUZZ_EXTENSION names the file kind.

#include "FuzzSupport.h"

#include "Tarn/PointCloud/PointCloud.h"
#include "Tarn/Scene/Context.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    static Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    const std::string path = TarnFuzz::WriteInput(data, size, "input." TARN_FUZZ_EXTENSION);
    if (Tarn::PointCloud* cloud = context.createPointCloud(path)) context.destroy(cloud);
    context.flushAndWait(); // the engine's commands go through at each input, as frames send them
    return 0;
}
