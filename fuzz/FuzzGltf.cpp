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
    std::unique_ptr<Tarn::Resource>(loader.load(data, size, nullptr)).reset();
    // The engine's commands go through at each input, as frames send them in the editor: left to
    // pile up over thousands of inputs they overflow its command buffer.
    context.flushAndWait();
    return 0;
}
