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
 * the file's "sh" metadata. The container is checked whole before it is read: a truncated or
 * inconsistent file, or one larger than the engine's limits, is refused. A pixel format the
 * engine cannot sample gives a resource without texture. Loads complete at once.
 */
class LoaderKTX : public ResourceLoader {
public:
    explicit LoaderKTX(Context& context);
    ~LoaderKTX() override;

    Resource* load(const void* data, std::size_t size, const ResourceOptions* options) override;
    Resource* load(const utils::Path& path, const ResourceOptions* options) override;
    Resource* loadAsync(const utils::Path& path, const ResourceOptions* options) override;

    /// Largest side of a level-0 image.
    static constexpr std::uint32_t MAX_DIMENSION = 16384;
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
