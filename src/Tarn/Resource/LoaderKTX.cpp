#include "Tarn/Resource/LoaderKTX.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Resource/Resource.h"

#include <filament/Engine.h>
#include <filament/Texture.h>
#include <image/KtxBundle.h>
#include <image/KtxUtility.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace Tarn {

namespace {

constexpr std::uint8_t kIdentifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31,
                                          0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kShFloats = 27;

std::uint32_t readKtxU32(const std::uint8_t* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

std::uint64_t padded4(std::uint64_t size) { return (size + 3) & ~std::uint64_t(3); }

struct Header {
    std::uint32_t endianness, glType, glTypeSize, glFormat, glInternalFormat, glBaseInternalFormat,
            width, height, depth, arrayElements, faces, levels, keyValueBytes;
};

Header readHeader(const std::uint8_t* bytes) {
    Header h;
    std::uint32_t* fields = &h.endianness;
    for (int i = 0; i < 13; ++i) fields[i] = readKtxU32(bytes + 12 + 4 * i);
    return h;
}

// The image size each level needs (per face) for an uncompressed format, 0 when unknown.
std::size_t neededLevelSize(const image::KtxInfo& info, std::uint32_t level) {
    const auto format = image::ktx::toPixelDataFormat(info);
    const auto type = image::ktx::toPixelDataType(info);
    if (std::uint8_t(format) == 0xff || std::uint8_t(type) == 0xff) return 0;
    const std::size_t w = std::max<std::uint32_t>(1, info.pixelWidth >> level);
    const std::size_t h = std::max<std::uint32_t>(1, info.pixelHeight >> level);
    return filament::Texture::computeTextureDataSize(format, type, w, h, 1);
}

class ResourceKTX final : public Resource {
public:
    explicit ResourceKTX(LoaderKTX::Shared* shared) : mShared(shared) {}
    ~ResourceKTX() override {
        if (mTexture) mShared->engine->destroy(mTexture);
    }
    ResourceKind getKind() const override { return ResourceKind::TEXTURE; }
    filament::Texture* getTexture() const override { return mTexture; }
    void releaseTexture() override { mTexture = nullptr; }
    std::size_t getNamedDataSize(const char* name) const override {
        return isSh(name) ? sizeof(mSh) : 0;
    }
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
void parseSphericalHarmonics(const image::KtxBundle& bundle, float* out) {
    std::size_t size = 0;
    const char* value = bundle.getMetadata("sh", &size);
    if (!value) return;
    const std::string text(value, strnlen(value, size));
    const char* cursor = text.c_str();
    for (std::size_t i = 0; i < kShFloats; ++i) {
        char* end = nullptr;
        const float number = std::strtof(cursor, &end);
        if (end == cursor) break;
        out[i] = number;
        cursor = end;
    }
}

} // namespace

LoaderKTX::LoaderKTX(Context& context) : mShared(new Shared{this, context.getEngine()}) {}

LoaderKTX::~LoaderKTX() { delete mShared; }

bool LoaderKTX::isWellFormed(const void* data, std::size_t size) {
    if (!data || size < kHeaderSize || size > 0xFFFFFFFFu) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (std::memcmp(bytes, kIdentifier, sizeof(kIdentifier)) != 0) return false;
    const Header h = readHeader(bytes);
    if (h.endianness != 0x04030201) return false;
    if (h.width == 0 || h.height == 0 || h.width > MAX_DIMENSION || h.height > MAX_DIMENSION) {
        return false;
    }
    if (h.depth > 1 || h.arrayElements > 1 || (h.faces != 1 && h.faces != 6)) return false;
    if (h.faces == 6 && h.width != h.height) return false;
    std::uint32_t maxLevels = 1;
    for (std::uint32_t side = std::max(h.width, h.height); side > 1; side >>= 1) ++maxLevels;
    if (h.levels == 0 || h.levels > maxLevels) return false;
    // Key/value entries: a size, the bytes, padding to 4; all inside their block.
    std::uint64_t at = kHeaderSize;
    const std::uint64_t keyValueEnd = at + std::uint64_t(h.keyValueBytes);
    if (keyValueEnd > size) return false;
    while (at < keyValueEnd) {
        if (at + 4 > keyValueEnd) return false;
        const std::uint64_t entry = readKtxU32(bytes + at);
        at += 4;
        if (at + padded4(entry) > keyValueEnd) return false;
        at += padded4(entry);
    }
    // Images: per level a size, then that many bytes (padded to 4) for every face.
    for (std::uint32_t level = 0; level < h.levels; ++level) {
        if (at + 4 > size) return false;
        const std::uint64_t imageSize = readKtxU32(bytes + at);
        at += 4 + padded4(imageSize) * h.faces;
        if (at > size) return false;
    }
    return true;
}

Resource* LoaderKTX::load(const void* data, std::size_t size, const ResourceOptions*) {
    if (!data) return nullptr;
    if (!isWellFormed(data, size)) {
        Logger::Instance().Log(LogLevel::Warning,
                               "LoaderKTX::load() -> not a complete KTX 1.1 texture ({} bytes)",
                               size);
        return nullptr;
    }
    auto* resource = new ResourceKTX(mShared);
    auto* bundle = new image::KtxBundle(static_cast<const std::uint8_t*>(data),
                                        static_cast<std::uint32_t>(size));
    parseSphericalHarmonics(*bundle, resource->mSh);

    const image::KtxInfo& info = bundle->getInfo();
    bool usable = true;
    if (image::ktx::isCompressed(info)) {
        usable = std::uint16_t(image::ktx::toCompressedPixelDataType(info)) != 0xffff;
    } else {
        for (std::uint32_t level = 0; level < bundle->getNumMipLevels() && usable; ++level) {
            std::uint8_t* blob = nullptr;
            std::uint32_t blobSize = 0;
            const std::size_t needed = neededLevelSize(info, level);
            usable = needed != 0 && bundle->getBlob({level, 0, 0}, &blob, &blobSize) &&
                     blobSize >= needed;
        }
    }
    usable = usable && filament::Texture::isTextureFormatSupported(
                               *mShared->engine, image::ktx::toTextureFormat(info));
    if (!usable) {
        Logger::Instance().Log(
                LogLevel::Warning,
                "LoaderKTX::load() -> pixel format {:#x}/{:#x} cannot be read, no texture",
                info.glFormat, info.glInternalFormat);
        delete bundle;
        return resource;
    }
    // The reader frees the bundle once the engine has consumed its pixels.
    resource->mTexture = image::ktx::createTexture(mShared->engine, bundle, false);
    return resource;
}

Resource* LoaderKTX::load(const utils::Path& path, const ResourceOptions* options) {
    return loadFile(path, options);
}

Resource* LoaderKTX::loadAsync(const utils::Path& path, const ResourceOptions* options) {
    return loadFile(path, options);
}

} // namespace Tarn
