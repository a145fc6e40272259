#pragma once

#include "Tarn/Resource/ResourceLoader.h"

#include <memory>

namespace Tarn {

class Context;
class LoaderAssimp;

/// What every resource of an Assimp loader keeps: the loader and its context.
struct LoaderAssimpShared {
    LoaderAssimp* loader = nullptr;
    Context* context = nullptr;
};

/// Option keys of the Assimp loader (other loaders give some of these codes other meanings).
enum AssimpResourceOption : std::uint32_t {
    OBJ_DATA_ASSIMP = 2,        // a load from memory reads a Wavefront OBJ file
    UNLIT_ASSIMP = 32,          // every generated material is unlit
    RECENTRE_ASSIMP = 64,       // the model is centred on its origin
    KEEP_AT_ORIGIN_ASSIMP = 65, // a centred model stays at the origin
};

/**
 * The resource loader of model formats read through Assimp: Wavefront OBJ, COLLADA, FBX, 3DS
 * and DXF (the extensions "obj", "dae", "fbx", "3ds" and "dxf"). load gives ResourceAssimp
 * resources complete when the call returns, null on failure; loadAsync gives one at once that
 * imports in the background, in this loader's loading set until it answers progress 1.0 (then
 * without an asset when the load failed). Every model is imported in a short-lived child process
 * (AssimpImportCheck) that hands its scene over, so that a damaged file that crashes Assimp or
 * takes all memory is refused ("damaged model", logged) and the editor goes on.
 *
 * "obj" files are re-centred; "dxf" drawings are re-centred and kept at the origin. Option keys
 * add these flags (and unlit materials); nothing clears one.
 */
class LoaderAssimp : public ResourceLoader {
public:
    explicit LoaderAssimp(Context& context);
    ~LoaderAssimp() override;

    Resource* load(const void* data, std::size_t size, const ResourceOptions* options) override;
    Resource* load(const utils::Path& path, const ResourceOptions* options) override;
    /// The load from a path in the background (see above).
    Resource* loadAsync(const utils::Path& path, const ResourceOptions* options) override;

    Context& getContext() const noexcept { return *mShared->context; }

private:
    std::unique_ptr<LoaderAssimpShared> mShared;
};

} // namespace Tarn
