// KTX 1.1 textures from memory, as the texture loader reads them (the skybox's and the
// image-based light's), on the engine's no-op backend.

#include "FuzzSupport.h"

#include "Tarn/Resource/LoaderKTX.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Scene/Context.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    static Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    static Tarn::LoaderKTX loader(context);
    if (std::unique_ptr<Tarn::Resource> texture{loader.load(data, size, nullptr)}) {
        float sh[27];
        texture->getNamedData("sh", sh);
    }
    context.flushAndWait(); // the engine's commands go through at each input, as frames send them
    return 0;
}
