/*
 * Decodes a picture into pixels, creates a texture for them, starts the upload and returns a
 * resource that owns the texture. The pixels have one owner at a time: load frees them when no
 * texture can be made, and otherwise the upload's callback does.
 */
#include "Tarn/Resource/LoaderImage.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Resource/ImageDecoder.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Resource/Resource.h"

#include <filament/Engine.h>
#include <filament/Texture.h>

namespace Tarn {

namespace {

class ResourceImage final : public Resource {
public:
    explicit ResourceImage(LoaderImage::Shared* shared) : mShared(shared) {}
    ~ResourceImage() override {
        // The engine is reached through the loader's shared record, so the loader must still exist
        // when a resource that owns its texture is destroyed.
        if (mTexture) mShared->context->getEngine()->destroy(mTexture);
    }
    ResourceKind getKind() const override { return ResourceKind::TEXTURE; }
    filament::Texture* getTexture() const override { return mTexture; }
    // Gives up ownership without destroying the texture. Fetch the pointer with getTexture first,
    // since it is null afterwards.
    void releaseTexture() override { mTexture = nullptr; }

    filament::Texture* mTexture = nullptr;

private:
    LoaderImage::Shared* mShared;
};

} // namespace

LoaderImage::LoaderImage(Context& context) : mShared(new Shared{this, &context}) {}

LoaderImage::~LoaderImage() { delete mShared; }

Resource* LoaderImage::load(const void* data, std::size_t size, const ResourceOptions* options) {
    if (!data) return nullptr;
    ImageDecoder::Image image;
    if (!ImageDecoder::decode(data, size, image)) {
        Logger::Instance().Log(
                LogLevel::Warning,
                "LoaderImage::load() -> not a decodable PNG or JPEG image ({} bytes)", size);
        return nullptr;
    }
    std::uint8_t levels = 1;
    bool srgb = true;
    // Passing options replaces both defaults: a set holding only GENERATE_MIPMAPS gives 4 levels
    // and also turns sRGB off, because the SRGB key is absent.
    if (options) {
        levels = options->count(GENERATE_MIPMAPS) ? 4 : 1;
        srgb = options->count(SRGB) != 0;
    }
    Context& context = *mShared->context;
    filament::Texture* texture =
            context.createTexture(std::uint32_t(image.width), std::uint32_t(image.height),
                                  std::uint32_t(image.channels), levels, srgb);
    if (!texture) {
        ImageDecoder::release(image.pixels);
        return nullptr;
    }
    auto* resource = new ResourceImage(mShared);
    resource->mTexture = texture;
    // From here the pixels belong to the upload and must not be freed or reused by this function.
    context.uploadTexture(
            texture, image.pixels, image.size(),
            [](void* pixels, std::size_t) { ImageDecoder::release(pixels); }, false);
    return resource;
}

Resource* LoaderImage::load(const utils::Path& path, const ResourceOptions* options) {
    return loadFile(path, options);
}

Resource* LoaderImage::loadAsync(const utils::Path& path, const ResourceOptions* options) {
    return loadFile(path, options);
}

} // namespace Tarn
