#pragma once

#include "Tarn/Resource/ResourceLoader.h"

#include <memory>
#include <string>
#include <vector>

namespace filament {
class Engine;
} // namespace filament

namespace gltfio {
class MaterialProvider;
} // namespace gltfio

namespace utils {
class NameComponentManager;
} // namespace utils

namespace Tarn {

class Context;
class GltfDocument;

/**
 * Loads glTF 2.0 models, JSON ("gltf") or binary ("glb"), into model resources through
 * Filament's glTF loader; a loadAsync resource reads its textures step by step, advanced by the
 * registry's per-frame update, and answers progress 1.0 exactly when done.
 *
 * Before the glTF loader sees a file, the file is read whole: a document that does not parse,
 * or holds a broken buffer (bad data URI, data beyond its buffers), fails the load with a log
 * line. A buffer or image file that cannot be read does not: the model loads without it (the
 * parts in a missing buffer are left out, a missing or undecodable picture leaves its materials
 * untextured), with a warning naming the file. Options rewrite the materials: without
 * KEEP_ALPHA_MODE_GLTF every material blends, UNLIT_GLTF makes them unlit,
 * VERTEX_COLOR_LABELS_GLTF gives triangle primitives vertex colour numbers and a white unlit
 * material instead. Relative URIs (percent-escapes decoded) of a file load resolve next to the
 * file; those of a memory load against the current folder.
 *
 * Instances of a resource (placed copies) and clones of its model share the one loaded model:
 * buffers, textures and material instances; each has its own entities and renderables.
 *
 * The loader outlives its resources: their materials belong to its material provider.
 */
class LoaderGLTF : public ResourceLoader {
public:
    explicit LoaderGLTF(Context& context);
    ~LoaderGLTF() override;

    Resource* load(const void* data, std::size_t size, const ResourceOptions* options) override;
    Resource* load(const utils::Path& path, const ResourceOptions* options) override;
    Resource* loadAsync(const utils::Path& path, const ResourceOptions* options) override;

    /// What the loader's resources share: the material provider owns the materials of every
    /// model (each model has a glTF asset loader of its own).
    struct Shared {
        LoaderGLTF* loader;
        filament::Engine* engine;
        gltfio::MaterialProvider* materials;
        Context* context;
        std::size_t modelsBuilt = 0;
    };

    /// How many models the loader has built from documents; placed copies of a model build
    /// none.
    std::size_t getModelsBuilt() const noexcept { return mShared->modelsBuilt; }

private:
    /// Rewrites a parsed document (null: error says why) and builds its resource.
    Resource* create(std::unique_ptr<GltfDocument> document, const std::string& error,
                     const std::string& path, const ResourceOptions* options, bool async);

    Shared* mShared;
};

} // namespace Tarn
