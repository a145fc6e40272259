#pragma once

#include "Tarn/Resource/ResourceLoader.h"

namespace Tarn {

class Context;

/**
 * Loads PNG and JPEG pictures ("png", "jpg", "jpeg") into texture resources. Without options a
 * texture has one level and an sRGB format; with options, GENERATE_MIPMAPS gives 4 levels
 * (generated once the upload completes) and SRGB selects the sRGB formats. Grey-and-alpha
 * pictures become RG8 and grey ones R8 whatever the options. Loads complete at once.
 */
class LoaderImage : public ResourceLoader {
public:
    explicit LoaderImage(Context& context);
    ~LoaderImage() override;

    Resource* load(const void* data, std::size_t size, const ResourceOptions* options) override;
    Resource* load(const utils::Path& path, const ResourceOptions* options) override;
    Resource* loadAsync(const utils::Path& path, const ResourceOptions* options) override;

    struct Shared {
        LoaderImage* loader;
        Context* context;
    };

private:
    Shared* mShared;
};

} // namespace Tarn
