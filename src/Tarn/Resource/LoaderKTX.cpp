/*
 * Turns the bytes of a KTX 1.1 container into a filament texture plus 27 optional floats. load()
 * has KtxContainer parse the bytes, checks level sizes against what the pixel format needs, then
 * creates a ResourceKTX, fills its floats from the metadata and lets CreateTexture() upload the
 * images. Bytes that do not parse or a level that is too short give null; an unreadable format or
 * an engine failure still gives a resource, only without its texture. Each resource keeps the
 * loader's Shared pointer and reaches the engine through it, so resources holding a texture must
 * be destroyed before the loader.
 */
#include "Tarn/Resource/LoaderKTX.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Resource/Resource.h"

#include "Tarn/Resource/KtxContainer.h"

#include <filament/Engine.h>
#include <filament/Texture.h>
#include <image/KtxBundle.h>
#include <image/KtxUtility.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <typeinfo>

namespace Tarn {

namespace {

constexpr std::size_t kShFloats = 27;

// The block of a compressed format: its side in pixels and its bytes.
struct Block {
    // All zero marks a format that has no entry in CompressedBlock(); callers must test bytes
    // before dividing by the sides.
    std::uint32_t width = 0, height = 0, bytes = 0;
};

// Looks the format up in two steps: a switch for the formats with 4 by 4 blocks, then range checks
// for ASTC, whose values run consecutively from the 4 by 4 one. The value first + 3, for example,
// picks {6, 5} and gives 6 by 5 pixels in 16 bytes.
Block CompressedBlock(std::uint32_t glInternalFormat) {
    using B = image::KtxBundle;
    switch (glInternalFormat) {
    case B::RGB_S3TC_DXT1:
    case B::RGBA_S3TC_DXT1:
    case B::R11_EAC:
    case B::SIGNED_R11_EAC:
    case B::RGB8_ETC2:
    case B::SRGB8_ETC2:
    case B::RGB8_ALPHA1_ETC2:
    case B::SRGB8_ALPHA1_ETC: return {4, 4, 8};
    case B::RGBA_S3TC_DXT3:
    case B::RGBA_S3TC_DXT5:
    case B::RG11_EAC:
    case B::SIGNED_RG11_EAC:
    case B::RGBA8_ETC2_EAC:
    case B::SRGB8_ALPHA8_ETC2_EAC: return {4, 4, 16};
    default: break;
    }
    // ASTC: 16 bytes a block, the block's side in the format's name; the linear and the sRGB
    // formats list the same 14 blocks in the same order.
    static const std::uint32_t astc[14][2] = {{4, 4},  {5, 4},   {5, 5},   {6, 5},  {6, 6},
                                              {8, 5},  {8, 6},   {8, 8},   {10, 5}, {10, 6},
                                              {10, 8}, {10, 10}, {12, 10}, {12, 12}};
    for (std::uint32_t first : {B::RGBA_ASTC_4x4, B::SRGB8_ALPHA8_ASTC_4x4}) {
        if (glInternalFormat >= first && glInternalFormat < first + 14) {
            const auto* b = astc[glInternalFormat - first];
            return {b[0], b[1], 16};
        }
    }
    return {};
}

// The bytes one face of a level needs in the container's format; 0 when the format is not one
// the engine reads.
std::uint64_t NeededLevelSize(const KtxContainer& ktx, const image::KtxInfo& info,
                              std::uint32_t level) {
    const std::uint64_t w = KtxContainer::side(info.pixelWidth, level);
    const std::uint64_t h = KtxContainer::side(info.pixelHeight, level);
    if (ktx.isCompressed()) {
        const Block block = CompressedBlock(info.glInternalFormat);
        if (block.bytes == 0) return 0;
        // Partial blocks at the right and bottom edges count as whole ones, hence the rounding up.
        // A 10 by 6 level in 4 by 4 blocks of 16 bytes takes 3 * 2 * 16 = 96 bytes; a 1 by 1 level
        // still takes one block, 16 bytes.
        return (w + block.width - 1) / block.width * ((h + block.height - 1) / block.height) *
               block.bytes;
    }
    const auto format = image::ktx::toPixelDataFormat(info);
    const auto type = image::ktx::toPixelDataType(info);
    if (std::uint8_t(format) == 0xff || std::uint8_t(type) == 0xff) return 0;
    return filament::Texture::computeTextureDataSize(format, type, std::size_t(w), std::size_t(h),
                                                     1);
}

// What was thrown: the message of a standard exception, else the thrown type's name (the
// engine's panics are no standard exceptions).
std::string DescribeCurrentException() {
    try {
        // Has to run inside a catch handler: the bare throw raises the exception being handled
        // again so that its type can be matched, and with none being handled it would end the
        // program.
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
    }
    // Leaving the inner handler does not end the caller's, so the exception is still the current
    // one here and its type can be asked for.
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return "unknown";
    int status = 0;
    char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name ? name : type->name();
    std::free(name);
    return text;
}

void FreeLevel(void* bytes, std::size_t, void*) { std::free(bytes); }

class ResourceKTX final : public Resource {
public:
    explicit ResourceKTX(LoaderKTX::Shared* shared) : mShared(shared) {}
    ~ResourceKTX() override {
        if (mTexture) mShared->engine->destroy(mTexture);
    }
    ResourceKind getKind() const override { return ResourceKind::TEXTURE; }
    filament::Texture* getTexture() const override { return mTexture; }
    // Gives the texture up without destroying it: the destructor then finds null, so whoever
    // called this has to destroy the texture.
    void releaseTexture() override { mTexture = nullptr; }
    // Answers 108 bytes (27 floats of 4) for "sh" even when the file had no coefficients;
    // getNamedData() is what tells the two cases apart.
    std::size_t getNamedDataSize(const char* name) const override {
        return isSh(name) ? sizeof(mSh) : 0;
    }
    // Copies the coefficients to out, which must have room for getNamedDataSize() bytes. All
    // zeros, the initial state, counts as absent and gives null with out untouched; -0.0 counts as
    // zero too.
    void* getNamedData(const char* name, void* out) const override {
        if (!isSh(name) || !out) return nullptr;
        bool any = false;
        for (float value : mSh) any = any || !(value == 0.0f); // a NaN counts as set
        if (!any) return nullptr;
        std::memcpy(out, mSh, sizeof(mSh));
        return out;
    }

    filament::Texture* mTexture = nullptr;
    float mSh[kShFloats] = {};

private:
    static bool isSh(const char* name) { return name && std::strcmp(name, "sh") == 0; }
    LoaderKTX::Shared* mShared;
};

// Reads whitespace-separated numbers until one cannot be read.
void ParseSphericalHarmonics(const KtxContainer& ktx, float* out) {
    std::string text;
    if (!ktx.text("sh", text)) return;
    const char* cursor = text.c_str();
    for (std::size_t i = 0; i < kShFloats; ++i) {
        char* end = nullptr;
        // strtof() skips leading white space and sets end to where the number stopped; end staying
        // at cursor means nothing was read. The text "1 2 x" therefore sets the first two floats
        // and leaves the other 25 at zero.
        const float number = std::strtof(cursor, &end);
        if (end == cursor) break;
        out[i] = number;
        cursor = end;
    }
}

// Hands every level to the engine, each face's image copied into a buffer of the level's own
// that the engine frees when it has consumed it; a level the engine refuses frees its buffer
// too. Null, with the reason, when the engine refuses the texture or a level.
filament::Texture* CreateTexture(filament::Engine& engine, const KtxContainer& ktx,
                                 const image::KtxInfo& info, std::string& why) {
    using filament::Texture;
    Texture* texture = nullptr;
    // A file that stores its first level alone gets the rest made by the engine, where it can
    // (a plain colour image; compressed and cube map textures keep their one level).
    const bool generate = ktx.generatesMipmaps() && !ktx.isCompressed() && !ktx.isCubemap();
    std::uint32_t levels = std::uint32_t(ktx.levels().size());
    // Counts the halvings of the longer side down to 1: 300 by 200 goes 300, 150, 75, 37, 18, 9,
    // 4, 2, 1, so 9 levels.
    if (generate) {
        levels = 1;
        for (std::uint32_t s = std::max(info.pixelWidth, info.pixelHeight); s > 1; s >>= 1)
            ++levels;
    }
    try {
        texture = Texture::Builder()
                          .width(info.pixelWidth)
                          .height(info.pixelHeight)
                          .levels(std::uint8_t(levels))
                          .sampler(ktx.isCubemap() ? Texture::Sampler::SAMPLER_CUBEMAP
                                                   : Texture::Sampler::SAMPLER_2D)
                          .format(image::ktx::toTextureFormat(info))
                          .build(engine);
        if (!texture) {
            why = "no texture made";
            return nullptr;
        }
        const std::uint32_t faces = ktx.header().faces;
        for (std::uint32_t level = 0; level < ktx.levels().size(); ++level) {
            const KtxContainer::Level& l = ktx.levels()[level];
            const std::size_t size = std::size_t(l.imageSize) * faces;
            // At least one byte is asked for, since malloc(0) may return null and would then look
            // like exhausted memory.
            auto* bytes = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(size, 1)));
            if (!bytes) throw std::bad_alloc();
            for (std::uint32_t face = 0; face < faces; ++face) {
                // The engine reads the pixels after setImage() has returned, when the bytes handed
                // to load() may be gone, so each image is copied.
                std::memcpy(bytes + std::size_t(l.imageSize) * face, l.faces[face], l.imageSize);
            }
            Texture::PixelBufferDescriptor pixels =
                    ktx.isCompressed()
                            ? Texture::PixelBufferDescriptor(
                                      bytes, size, image::ktx::toCompressedPixelDataType(info),
                                      l.imageSize, FreeLevel, nullptr)
                            : Texture::PixelBufferDescriptor(
                                      bytes, size, image::ktx::toPixelDataFormat(info),
                                      image::ktx::toPixelDataType(info), FreeLevel, nullptr);
            if (ktx.isCubemap()) {
                texture->setImage(engine, level, std::move(pixels),
                                  Texture::FaceOffsets(l.imageSize));
            } else {
                texture->setImage(engine, level, std::move(pixels));
            }
        }
        if (generate) texture->generateMipmaps(engine);
        return texture;
    } catch (...) {
        why = DescribeCurrentException();
    }
    if (texture) engine.destroy(texture);
    return nullptr;
}

} // namespace

LoaderKTX::LoaderKTX(Context& context) : mShared(new Shared{this, context.getEngine()}) {}

LoaderKTX::~LoaderKTX() { delete mShared; }

// Looks at the container alone. Level sizes and pixel formats are checked only in load(), so bytes
// that pass here can still load as null or without a texture.
bool LoaderKTX::isWellFormed(const void* data, std::size_t size) {
    KtxContainer ktx;
    return ktx.read(data, size);
}

Resource* LoaderKTX::load(const void* data, std::size_t size, const ResourceOptions*) {
    if (!data) return nullptr;
    KtxContainer ktx;
    std::string why;
    if (!ktx.read(data, size, &why)) {
        Logger::Instance().Log(LogLevel::Warning,
                               "LoaderKTX::load() -> not a complete KTX 1.1 texture ({} bytes): {}",
                               size, why);
        return nullptr;
    }
    const KtxContainer::Header& h = ktx.header();
    const image::KtxInfo info{h.endianness, h.glType,           h.glTypeSize,
                              h.glFormat,   h.glInternalFormat, h.glBaseInternalFormat,
                              h.width,      h.height,           h.depth};
    // A level must hold what its format needs, since the engine reads that much from it: a
    // shorter one is a damaged file.
    bool known = !ktx.isCompressed() ||
                 std::uint16_t(image::ktx::toCompressedPixelDataType(info)) != 0xffff;
    // An unreadable format ends the loop but is no reason to return null: known stays false and
    // the resource is returned below without a texture, its coefficients filled in.
    for (std::uint32_t level = 0; level < ktx.levels().size() && known; ++level) {
        const std::uint64_t needed = NeededLevelSize(ktx, info, level);
        known = needed != 0;
        if (known && ktx.levels()[level].imageSize < needed) {
            Logger::Instance().Log(LogLevel::Warning,
                                   "LoaderKTX::load() -> level {} holds {} bytes, its pixel "
                                   "format needs {}",
                                   level, ktx.levels()[level].imageSize, needed);
            return nullptr;
        }
    }
    auto* resource = new ResourceKTX(mShared);
    // Done before the format test so that "sh" is available even from a file whose pixels cannot
    // be used.
    ParseSphericalHarmonics(ktx, resource->mSh);
    if (!known || !filament::Texture::isTextureFormatSupported(*mShared->engine,
                                                               image::ktx::toTextureFormat(info))) {
        Logger::Instance().Log(
                LogLevel::Warning,
                "LoaderKTX::load() -> pixel format {:#x}/{:#x} cannot be read, no texture",
                info.glFormat, info.glInternalFormat);
        return resource;
    }
    resource->mTexture = CreateTexture(*mShared->engine, ktx, info, why);
    if (!resource->mTexture) {
        Logger::Instance().Log(LogLevel::Warning,
                               "LoaderKTX::load() -> the engine refused the texture : {}", why);
    }
    return resource;
}

Resource* LoaderKTX::load(const utils::Path& path, const ResourceOptions* options) {
    return loadFile(path, options);
}

Resource* LoaderKTX::loadAsync(const utils::Path& path, const ResourceOptions* options) {
    return loadFile(path, options);
}

} // namespace Tarn
