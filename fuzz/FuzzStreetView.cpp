// Street-view files (HDF5): opening reads the header, the intrinsics and every camera pose, then
// the first camera's image is read as the viewer does when it is selected.

#include "FuzzSupport.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Studio/StreetView/StreetView.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    static Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    const std::string path = TarnFuzz::WriteInput(data, size, "input.sv");
    {
        Tarn::Studio::StreetView view(context);
        if (view.open(path) && view.objectCount() > 0) view.loadObjectImage(view.objectAt(0));
    }
    context.flushAndWait(); // the engine's commands go through at each input, as frames send them
    return 0;
}
