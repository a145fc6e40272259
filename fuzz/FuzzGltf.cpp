// glTF and GLB documents from memory, as the model loader reads them (JSON or the GLB container,
// told by its first bytes), on the engine's no-op backend.

#include "FuzzSupport.h"

#include "Tarn/Resource/LoaderGLTF.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Scene/Context.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    static Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    static Tarn::LoaderGLTF loader(context);
    std::unique_ptr<Tarn::Resource> resource(loader.load(data, size, nullptr));
    return 0;
}
