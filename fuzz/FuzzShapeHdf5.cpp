// HDF5 mirrors of shapefiles: every asset of the file and every object of each.

#include "FuzzSupport.h"

#include "Tarn/Format/ShapeObjectIteratorHDF.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    Tarn::Format::ShapeObjectIteratorHDF reader(TarnFuzz::WriteHdf5Input(data, size, "input.h5"));
    for (int asset = 0; asset < reader.assetCount() && asset < 64; ++asset) {
        reader.selectAsset(asset);
        if (const double* min = reader.boundsMin()) (void)min[0];
        for (int i = 0; i < reader.objectCount() && i < 4096; ++i) {
            if (auto* object = reader.readObject(i)) reader.releaseObject(object);
        }
    }
    reader.finish();
    return 0;
}
