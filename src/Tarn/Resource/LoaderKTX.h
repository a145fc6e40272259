#pragma once

#include "Tarn/Resource/ResourceLoader.h"

namespace filament {
class Engine;
} // namespace filament

namespace Tarn {

class Context;

/**
 * Loads KTX 1.1 textures ("ktx": 2D textures and cube maps with their mip levels) into linear
 * texture resources that also answer the named datum "sh", the 27 spherical-harmonics floats of
 * the file's "sh" metadata. The container is read by a checked reader of its own
 * (KtxContainer): a truncated or inconsistent file, or one larger than the engine's limits, is
 * refused with the reason. A pixel format the engine cannot sample, a level smaller than its
 * format needs, or a texture the engine refuses gives a resource without texture, with a log
 * line. Loads complete at once.
 */
class LoaderKTX : public ResourceLoader {
public:
    explicit LoaderKTX(Context& context);
    ~LoaderKTX() override;

    Resource* load(const void* data, std::size_t size, const ResourceOptions* options) override;
    Resource* load(const utils::Path& path, const ResourceOptions* options) override;
    Resource* loadAsync(const utils::Path& path, const ResourceOptions* options) override;

    /// True when the bytes hold a complete KTX 1.1 container of a 2D texture or cube map within
    /// the limits: header, key/value entries and every image inside the bytes.
    static bool isWellFormed(const void* data, std::size_t size);

    struct Shared {
        LoaderKTX* loader;
        filament::Engine* engine;
    };

private:
    Shared* mShared;
};

} // namespace Tarn
