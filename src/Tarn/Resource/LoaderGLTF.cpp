#include "Tarn/Resource/LoaderGLTF.h"

#include "Tarn/Resource/AnimatorImpl.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Resource/GltfDocument.h"
#include "Tarn/Resource/Gltfio/Bridge.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Resource/ModelAsset.h"
#include "Tarn/Resource/ModelAssetCopier.h"
#include "Tarn/Resource/ModelResource.h"

#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <gltfio/AssetLoader.h>
#include <gltfio/FilamentAsset.h>
#include <gltfio/MaterialProvider.h>
#include <gltfio/ResourceLoader.h>
#include <utils/Path.h>

#include <algorithm>
#include <memory>

namespace Tarn {

namespace {

// State bits of a glTF resource, beside the share options of ModelResource.
constexpr std::uint32_t kAsync = 0x01;
constexpr std::uint32_t kAssetCreated = 0x02;
constexpr std::uint32_t kSourceReleased = 0x04;
constexpr std::uint32_t kFinished = 0x20;

bool has(const ResourceOptions* options, std::uint32_t key) {
    return options && options->count(key);
}

// A glTF reader over the document's buffers: every buffer with a URI comes from the document's
// resolved bytes, so the reader never looks for them itself.
gltfio::ResourceLoader* makeReader(filament::Engine* engine, const std::string& path,
                                   const GltfDocument& document) {
    auto* reader = new gltfio::ResourceLoader({engine, path.c_str(), true, true});
    for (std::size_t i = 0; i < document.getBufferCount(); ++i) {
        const std::string& uri = document.getBufferUri(i);
        if (uri.empty() || uri.rfind("data:", 0) == 0 || !document.getBufferData(i)) continue;
        reader->addResourceData(
                uri.c_str(), gltfio::ResourceLoader::BufferDescriptor(document.getBufferData(i),
                                                                      document.getBufferSize(i)));
    }
    // The image files too: the reader would look for them on its own, and a picture it cannot
    // read ends the program when the model is copied.
    for (std::size_t i = 0; i < document.getImageFileCount(); ++i) {
        const std::vector<std::uint8_t>& bytes = document.getImageFileBytes(i);
        reader->addResourceData(
                document.getImageFileUri(i).c_str(),
                gltfio::ResourceLoader::BufferDescriptor(bytes.data(), bytes.size()));
    }
    return reader;
}

// Placed copies of the model are copies the glTF loader adds to this resource's asset: they draw
// with its buffers, textures and material instances, so nothing is read or uploaded again. The
// asset keeps its parsed source for that as long as the resource lives.
class ResourceGLTF final : public ModelResource, public ModelAssetCopier {
public:
    ResourceGLTF(LoaderGLTF::Shared* shared, std::unique_ptr<GltfDocument> document,
                 std::vector<std::uint8_t> bytes, std::string path)
        : ModelResource(new ModelAsset(*shared->context)), mShared(shared),
          mDocument(std::move(document)), mBytes(std::move(bytes)), mPath(std::move(path)) {}

    ~ResourceGLTF() override {
        if (mReader) {
            if ((mFlags & kAsync) && !(mFlags & kFinished)) mReader->asyncCancelLoad();
            delete mReader;
        }
        delete mAsset; // its animator; the glTF asset owns the rest
        mAsset = nullptr;
        if (mAssets) {
            if (mGltf) mAssets->destroyAsset(mGltf);
            gltfio::AssetLoader::destroy(&mAssets);
        }
    }

    // Builds the glTF asset and starts reading its resources; false when either fails.
    bool createAsset(bool async) {
        if (async) mFlags |= kAsync;
        // Copies share the loaded model where the loader can add them: documents with a scene.
        const bool instanced = mDocument->hasScene();
        // An asset loader of the model's own: the loader keeps what it built last (material
        // instances, buffers) for the copies it adds, so a copy added after it built another
        // model would get new ones, which nothing fills (no texture, no geometry: a copy that
        // drew nothing but its box).
        gltfio::AssetConfiguration configuration{};
        configuration.engine = mShared->engine;
        configuration.materials = mShared->materials;
        configuration.names = mShared->context->getNameManager();
        mAssets = gltfio::AssetLoader::create(configuration);
        if (!mAssets) return false;
        mGltf = gltfio::Bridge::CreateAsset(*mAssets, mBytes, mDocument->isBinary(), instanced);
        if (!mGltf) return false;
        ++mShared->modelsBuilt;
        mFlags |= kAssetCreated;
        mReader = makeReader(mShared->engine, mPath, *mDocument);
        const bool started = async ? mReader->asyncBeginLoad(mGltf) : mReader->loadResources(mGltf);
        if (!started) return false;
        if (instanced) mAsset->copier = this;
        gltfio::Bridge::Export(mGltf, *mDocument, *mAsset);
        return true;
    }

    bool copy(const ModelAsset& source, utils::Entity& root, std::vector<utils::Entity>& entities,
              std::vector<utils::Entity>& renderables) override {
        return gltfio::Bridge::AddCopy(*mAssets, mGltf, source, root, entities, renderables);
    }

    void release(utils::Entity root, const std::vector<utils::Entity>& entities) override {
        gltfio::Bridge::Release(mShared->engine, root, entities);
    }

    float getProgress() const override { return const_cast<ResourceGLTF*>(this)->step(false); }
    float update() override { return step(true); }

private:
    float step(bool advance) {
        if (mFlags & kFinished) return 1.0f;
        if (!mReader) return 0.0f;
        if (!(mFlags & kAsync)) {
            finish();
            return 1.0f;
        }
        if (advance) mReader->asyncUpdateLoad();
        const float progress = mReader->asyncGetLoadProgress();
        if (!(progress < 1.0f)) { // done (also when there was nothing to decode)
            finish();
            return 1.0f;
        }
        return progress > 0.0f ? progress : 0.0f;
    }

    void finish() {
        if (mFlags & kFinished) return;
        mFlags |= kFinished;
        if (mFlags & kSourceReleased) return;
        mFlags |= kSourceReleased;
        delete mReader;
        mReader = nullptr;
        mDocument->releaseImageFiles(); // the textures are made
    }

    LoaderGLTF::Shared* mShared;
    std::unique_ptr<GltfDocument> mDocument;
    std::vector<std::uint8_t> mBytes; // the rewritten document the asset was built from
    std::string mPath;                // the file, for relative image URIs ("" for memory loads)
    gltfio::AssetLoader* mAssets = nullptr; // owned: builds this model and its copies only
    gltfio::ResourceLoader* mReader = nullptr;
    gltfio::FilamentAsset* mGltf = nullptr;
};

} // namespace

LoaderGLTF::LoaderGLTF(Context& context) {
    filament::Engine* engine = context.getEngine();
    gltfio::MaterialProvider* materials = gltfio::createMaterialGenerator(engine, false);
    mShared = new Shared{this, engine, materials, &context};
}

LoaderGLTF::~LoaderGLTF() {
    mShared->materials->destroyMaterials();
    delete mShared->materials;
    delete mShared;
}

Resource* LoaderGLTF::create(std::unique_ptr<GltfDocument> document, const std::string& error,
                             const std::string& path, const ResourceOptions* options, bool async) {
    const std::string what = path.empty() ? std::string("memory") : path;
    if (!document) {
        Logger::Instance().Log(LogLevel::Warning,
                               "LoaderGLTF::load() -> {} is not a glTF 2.0 document: {}", what,
                               error);
        return nullptr;
    }
    const std::string folder =
            path.empty() ? std::string() : utils::Path(path).getParent().getPath();
    std::string failure;
    if (!document->resolveBuffers(folder, failure)) {
        Logger::Instance().Log(LogLevel::Warning, "LoaderGLTF::load() -> {}: {}", what, failure);
        return nullptr;
    }
    document->resolveImages(folder);
    for (const std::string& warning : document->getWarnings()) {
        Logger::Instance().Log(LogLevel::Warning, "LoaderGLTF::load() -> {}: {}", what, warning);
    }
    if (has(options, VERTEX_COLOR_LABELS_GLTF)) {
        document->addVertexColorLabels();
    } else {
        document->rewriteMaterials(has(options, KEEP_ALPHA_MODE_GLTF), has(options, UNLIT_GLTF));
    }
    document->tagNodes();
    std::vector<std::uint8_t> rewritten;
    document->write(rewritten);
    auto resource = std::make_unique<ResourceGLTF>(mShared, std::move(document),
                                                   std::move(rewritten), path);
    if (!resource->createAsset(async)) {
        Logger::Instance().Log(LogLevel::Warning,
                               "LoaderGLTF::load() -> the model in {} cannot be built", what);
        return nullptr;
    }
    if (async) track(resource.get());
    return resource.release();
}

Resource* LoaderGLTF::load(const void* data, std::size_t size, const ResourceOptions* options) {
    if (!data) return nullptr;
    // The caller's bytes are read in place; the rewritten document is the one copy kept.
    std::string error;
    auto document = GltfDocument::parse(static_cast<const std::uint8_t*>(data), size,
                                        has(options, BINARY_GLTF), error);
    return create(std::move(document), error, {}, options, false);
}

Resource* LoaderGLTF::load(const utils::Path& path, const ResourceOptions* options) {
    std::vector<std::uint8_t> bytes;
    if (!readFile(path, bytes)) return nullptr;
    std::string error;
    auto document = GltfDocument::parse(std::move(bytes), path.getExtension() == "glb", error);
    return create(std::move(document), error, path.getPath(), options, false);
}

Resource* LoaderGLTF::loadAsync(const utils::Path& path, const ResourceOptions* options) {
    std::vector<std::uint8_t> bytes;
    if (!readFile(path, bytes)) return nullptr;
    const bool binary = path.getExtension() == "glb" || has(options, BINARY_GLTF);
    std::string error;
    auto document = GltfDocument::parse(std::move(bytes), binary, error);
    return create(std::move(document), error, path.getPath(), options, true);
}

} // namespace Tarn
