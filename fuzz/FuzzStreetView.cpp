// Street-view files (HDF5): opening reads the header, the intrinsics and every camera pose; then
// the images of the first cameras are read as the viewer reads them when they are shown (each
// object's texture is prepared: its pixels are allocated, read and decoded, then uploaded).

#include "FuzzSupport.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Studio/StreetView/StreetView.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    static Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    const std::string path = TarnFuzz::WriteHdf5Input(data, size, "input.sv");
    {
        Tarn::Studio::StreetView view(context);
        if (view.open(path)) {
            for (std::size_t i = 0; i < std::min<std::size_t>(view.objectCount(), 3); ++i) {
                view.objectAt(i)->prepareTexture();
            }
        }
    }
    context.flushAndWait(); // the engine's commands go through at each input, as frames send them
    return 0;
}
