// Models through the Assimp loader (Wavefront OBJ, DXF, COLLADA, FBX and 3DS; TARN_FUZZ_EXTENSION
// names the kind), on the engine's no-op backend.

#include "FuzzSupport.h"

#include "Tarn/Resource/LoaderAssimp.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Scene/Context.h"

#include <utils/Path.h>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    static Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    static Tarn::LoaderAssimp loader(context);
    const std::string path = TarnFuzz::WriteInput(data, size, "input." TARN_FUZZ_EXTENSION);
    std::unique_ptr<Tarn::Resource>(loader.load(utils::Path(path), nullptr)).reset();
    // The engine's commands go through at each input, as frames send them in the editor: left to
    // pile up over thousands of inputs they overflow its command buffer.
    context.flushAndWait();
    return 0;
}
