// The context's texture operations: empty 8-bit textures, level-0 uploads with mip generation
// and a release callback, and read-backs of level 0.

#include "Tarn/Scene/Context.h"

#include <filament/Engine.h>
#include <filament/RenderTarget.h>
#include <filament/Renderer.h>
#include <filament/Texture.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace Tarn {

namespace {

using filament::Texture;

// The sRGB choice matters for three and four channels. With two it is ignored, and any other
// count, such as 0, 1 or 5, gives R8.
Texture::InternalFormat formatFor(std::uint32_t channels, bool srgb) {
    switch (channels) {
    case 4: return srgb ? Texture::InternalFormat::SRGB8_A8 : Texture::InternalFormat::RGBA8;
    case 3: return srgb ? Texture::InternalFormat::SRGB8 : Texture::InternalFormat::RGB8;
    case 2: return Texture::InternalFormat::RG8;
    default: return Texture::InternalFormat::R8;
    }
}

// Derives the layout of the upload data from the texture's own format, so uploadTexture needs no
// channel argument: a texture made with 2 channels is RG8 and takes RG bytes.
Texture::Format pixelFormatOf(Texture::InternalFormat format) {
    switch (format) {
    case Texture::InternalFormat::RGBA8:
    case Texture::InternalFormat::SRGB8_A8: return Texture::Format::RGBA;
    case Texture::InternalFormat::RGB8:
    case Texture::InternalFormat::SRGB8: return Texture::Format::RGB;
    case Texture::InternalFormat::RG8: return Texture::Format::RG;
    default: return Texture::Format::R;
    }
}

// Travels through the upload as the descriptor's user pointer and is deleted by its callback. The
// engine and the texture are plain pointers, so both must still exist when that callback runs.
struct TextureReleaseRecord {
    filament::Engine* engine;
    Texture* texture;
    Context::TextureRelease release;
};

// Carries the render target to the callback, because readPixels may complete after readTexture has
// returned and the target must last until then.
struct TextureReadbackRecord {
    filament::Engine* engine;
    filament::RenderTarget* target;
    std::uint32_t width;
    std::uint32_t height;
    Context::TextureReadback done;
};

} // namespace

Texture* Context::createTexture(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                std::uint8_t levels, bool srgb) {
    if (!mEngine || width == 0 || height == 0) return nullptr;
    const Texture::InternalFormat format = formatFor(channels, srgb);
    std::uint8_t maxLevels = 1; // a chain ends at 1 x 1
    // Counts the halvings of the longer side: 256 x 64 takes 8 steps to reach 1, so maxLevels is
    // 9. The clamp then turns a request for 0 levels into 1 and one for 20 into 9.
    for (std::uint32_t side = std::max(width, height); side > 1; side >>= 1) ++maxLevels;
    levels = std::clamp<std::uint8_t>(levels, 1, maxLevels);
    // Uploads need UPLOADABLE and read-backs attach the texture to a render target; sRGB RGB is
    // not colour-renderable, so it is never attached.
    Texture::Usage usage = Texture::Usage::SAMPLEABLE | Texture::Usage::UPLOADABLE;
    if (format != Texture::InternalFormat::SRGB8) usage = usage | Texture::Usage::COLOR_ATTACHMENT;
    return Texture::Builder()
            .width(width)
            .height(height)
            .levels(levels)
            .sampler(Texture::Sampler::SAMPLER_2D)
            .format(format)
            .usage(usage)
            .build(*mEngine);
}

Texture* Context::uploadTexture(Texture* texture, void* pixels, std::size_t size,
                                TextureRelease release, bool flush) {
    // On this early return release is not called, so the pixels stay with the caller.
    if (!mEngine || !texture || !pixels) return texture;
    auto* record = new TextureReleaseRecord{mEngine, texture, std::move(release)};
    // Alignment 1 and stride 0 mean tightly packed rows: a 3-pixel RGB row takes 9 bytes, with no
    // padding to 12.
    Texture::PixelBufferDescriptor buffer(
            pixels, size, pixelFormatOf(texture->getFormat()), Texture::Type::UBYTE, 1, 0, 0, 0,
            [](void* data, std::size_t bytes, void* user) {
                auto* done = static_cast<TextureReleaseRecord*>(user);
                // The other levels are derived from level 0, so they are generated once Filament
                // has finished with the upload buffer.
                if (done->texture->getLevels() > 1) done->texture->generateMipmaps(*done->engine);
                if (done->release) done->release(data, bytes);
                delete done;
            },
            record);
    if (flush) flushAndWait();
    texture->setImage(*mEngine, 0, std::move(buffer));
    if (flush) flushAndWait();
    return texture;
}

bool Context::isSrgbTexture(const Texture* texture) {
    if (texture == nullptr) return false;
    const Texture::InternalFormat format = texture->getFormat();
    return format == Texture::InternalFormat::SRGB8 || format == Texture::InternalFormat::SRGB8_A8;
}

void Context::readTexture(Texture* texture, TextureReadback done, bool flush) {
    if (!mEngine || !texture || !mRenderer) return;
    const std::uint32_t width = static_cast<std::uint32_t>(texture->getWidth(0));
    const std::uint32_t height = static_cast<std::uint32_t>(texture->getHeight(0));
    // The cast comes first so that the product is computed in std::size_t: 40000 x 40000 x 4 is
    // 6.4 billion, beyond 32 bits. The factor is 4 whatever the texture's channels, as the read
    // asks for RGBA.
    const std::size_t size = std::size_t(width) * height * 4;
    auto* pixels = static_cast<std::uint8_t*>(std::calloc(size ? size : 1, 1));
    filament::RenderTarget* target =
            filament::RenderTarget::Builder()
                    .texture(filament::RenderTarget::AttachmentPoint::COLOR, texture)
                    .build(*mEngine);
    auto* record = new TextureReadbackRecord{mEngine, target, width, height, std::move(done)};
    filament::backend::PixelBufferDescriptor buffer(
            pixels, size, filament::backend::PixelDataFormat::RGBA,
            filament::backend::PixelDataType::UBYTE, 1, 0, 0, 0,
            [](void* data, std::size_t bytes, void* user) {
                auto* read = static_cast<TextureReadbackRecord*>(user);
                // The buffer passes to done, which must release it with std::free because it came
                // from calloc; without a callback it is freed here.
                if (read->done) {
                    read->done(read->width, read->height, 4, static_cast<std::uint8_t*>(data),
                               bytes);
                } else {
                    std::free(data);
                }
                read->engine->destroy(read->target);
                delete read;
            },
            record);
    if (flush) flushAndWait();
    mRenderer->readPixels(target, 0, 0, width, height, std::move(buffer));
    if (flush) flushAndWait();
}

} // namespace Tarn
