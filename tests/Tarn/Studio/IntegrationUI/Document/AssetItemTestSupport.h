#pragma once

// Files and loaders for the asset-item tests: a temporary folder, and the test loaders that the
// engine context of the tests gets for ".glb" (a model of two squares) and ".png" (a texture
// whose size the file's text gives as "WIDTHxHEIGHT"). A file whose text starts with "bad"
// fails to load. Every load is counted.

#include "DocumentTestSupport.h"

#include "Resource/ModelAssetTestSupport.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Resource/ModelAsset.h"
#include "Tarn/Resource/ModelResource.h"
#include "Tarn/Resource/ResourceLoader.h"
#include "Tarn/Resource/ResourceRegistry.h"

#include <filament/Engine.h>
#include <filament/Texture.h>
#include <utils/Path.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI::Testing {

/// A folder of its own under the system's temporary folder, removed with the object.
struct TempFolder {
    TempFolder() {
        path = std::filesystem::temp_directory_path() /
               ("tessary-asset-items-" + std::to_string(::getpid()) + "-" +
                std::to_string(sCount++));
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path write(const std::string& name, const std::string& text) const {
        const std::filesystem::path file = path / name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    std::filesystem::path path;
    static inline int sCount = 0;
};

/// A model resource of two squares (the model tests' asset), made complete.
class TwoSquaresResource : public ModelResource {
public:
    explicit TwoSquaresResource(Context& context) : ModelResource(new ModelAsset(context)) {
        Tarn::Testing::FillTwoSquares(*mAsset, context.findMaterial("::unlit"),
                                      context.getWhiteTexture(), false);
        mAsset->completeDerived(getShareFlags());
    }
};

/// A texture resource of a given size.
class SizedTexture : public Resource {
public:
    SizedTexture(filament::Engine& engine, std::uint32_t width, std::uint32_t height)
        : mEngine(engine),
          mTexture(filament::Texture::Builder().width(width).height(height).levels(1).build(
                  engine)) {}
    ~SizedTexture() override { mEngine.destroy(mTexture); }
    ResourceKind getKind() const override { return ResourceKind::TEXTURE; }
    filament::Texture* getTexture() const override { return mTexture; }

private:
    filament::Engine& mEngine;
    filament::Texture* mTexture;
};

struct LoadCounts {
    int models = 0;
    int textures = 0;
    int failed = 0;
};
inline LoadCounts& Loads() {
    static LoadCounts counts;
    return counts;
}

class AssetItemTestLoader : public ResourceLoader {
public:
    explicit AssetItemTestLoader(Context& context) : mContext(context) {}
    Resource* load(const void*, std::size_t, const ResourceOptions*) override { return nullptr; }
    Resource* load(const utils::Path& path, const ResourceOptions*) override {
        std::ifstream in(path.c_str(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.rfind("bad", 0) == 0) {
            ++Loads().failed;
            return nullptr;
        }
        if (path.getExtension() == "png") {
            unsigned width = 0, height = 0;
            if (std::sscanf(text.c_str(), "%ux%u", &width, &height) != 2) return nullptr;
            ++Loads().textures;
            return new SizedTexture(*mContext.getEngine(), width, height);
        }
        ++Loads().models;
        return new TwoSquaresResource(mContext);
    }
    Resource* loadAsync(const utils::Path& path, const ResourceOptions* options) override {
        return load(path, options);
    }

private:
    Context& mContext;
};

/// Gives an engine context (by default the tests' one) the test loaders (once).
inline void RegisterAssetItemTestLoaders(Context& context = EngineContext()) {
    context.getResourceRegistry()->registerLoader<AssetItemTestLoader>({"glb", "png"}, context);
}

} // namespace Tarn::Studio::IntegrationUI::Testing
