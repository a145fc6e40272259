// AssimpConverter: material instances of imported models and the textures they read.
#include "Tarn/Resource/AssimpConverter.h"

#include "Tarn/Resource/AssimpLoadState.h"
#include "Tarn/Resource/AssimpMaterialKey.h"
#include "Tarn/Resource/AssimpTextureFiles.h"
#include "Tarn/Resource/ImageDecoder.h"
#include "Tarn/Resource/MaterialInstanceDuplicator.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Resource/ModelAsset.h"
#include "Tarn/Canvas/TrimPathText.h"

#include <assimp/material.h>
#include <assimp/scene.h>
#include <filament/Color.h>
#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <math/vec3.h>
#include <math/vec4.h>
#include <utils/Path.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace Tarn {

namespace {

using filament::math::float3;
using filament::math::float4;
using filament::TextureSampler;

// GL texture filter codes as material definitions give them.
constexpr unsigned kNearest = 0x2600;
constexpr unsigned kLinear = 0x2601;
constexpr unsigned kLinearMipmapLinear = 0x2703;

// The texture state of one material: the map modes of the texture read last.
struct TextureContext {
    // Index 0 is the U mode and index 1 the V mode. Assimp writes an entry only when the material
    // has that property, so one object passed for several maps carries a mode on to the next map
    // that states none.
    aiTextureMapMode mapModes[2] = {aiTextureMapMode_Wrap, aiTextureMapMode_Wrap};
};

// Modes without a case of their own, decal among them, repeat like plain wrap.
TextureSampler::WrapMode wrapOf(aiTextureMapMode mode) {
    switch (mode) {
    case aiTextureMapMode_Clamp: return TextureSampler::WrapMode::CLAMP_TO_EDGE;
    case aiTextureMapMode_Mirror: return TextureSampler::WrapMode::MIRRORED_REPEAT;
    default: return TextureSampler::WrapMode::REPEAT;
    }
}

// 0x2703 has no case because the default already covers it. An unlisted code therefore also gets
// trilinear filtering, which needs the full mip chain that loadMaterialTexture allocates.
TextureSampler::MinFilter minFilterOf(unsigned code) {
    using Min = TextureSampler::MinFilter;
    switch (code) {
    case 0x2600: return Min::NEAREST;
    case 0x2601: return Min::LINEAR;
    case 0x2700: return Min::NEAREST_MIPMAP_NEAREST;
    case 0x2701: return Min::LINEAR_MIPMAP_NEAREST;
    case 0x2702: return Min::NEAREST_MIPMAP_LINEAR;
    default: return Min::LINEAR_MIPMAP_LINEAR;
    }
}

// Only PNG and JPEG images are read; anything else is no texture.
bool isPngOrJpeg(const std::uint8_t* bytes, std::size_t size) {
    static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The length is tested before the bytes, so a buffer shorter than the signature is never read
    // past its end.
    if (size >= 8 && std::memcmp(bytes, kPng, 8) == 0) return true;
    return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// Sets a parameter and records it for the instance's copies.
template <typename T>
void setRecorded(filament::MaterialInstance& instance, const char* name, const T& value) {
    // The setter kept for later copies can run after the caller's name and value are gone, so the
    // lambda holds its own copies of both.
    const std::string parameter = name;
    MaterialInstanceDuplicator::record(&instance, [parameter, value](auto& target) {
        target.setParameter(parameter.c_str(), value);
    });
}

// Counts the levels down to 1x1 by halving the longer side, rounding down: 300x200 goes 300, 150,
// 75, 37, 18, 9, 4, 2, 1 and gives 9 levels. A 1x1 image gives 1.
std::uint8_t fullMipChain(int width, int height) {
    int levels = 1;
    for (int size = std::max(width, height); size > 1; size >>= 1) ++levels;
    return std::uint8_t(levels);
}

// Decodes a map of the material and sets it on the instance; leaves the material's default
// texture in place when the image cannot be found or decoded.
void loadMaterialTexture(filament::Engine& engine, const aiScene& scene,
                         const AssimpLoadState& state, const TextureContext& textures,
                         const char* parameter, const aiString& texturePath, unsigned minCode,
                         unsigned magCode, filament::MaterialInstance& instance) {
    // The trimmed text only selects the branch below and supplies the embedded index; the file
    // lookup gets the name as Assimp stored it.
    const utils::Path path =
            trimPathText(std::string_view(texturePath.C_Str(), texturePath.length));
    const std::string text = path.getPath();

    TextureSampler sampler(minFilterOf(minCode), magCode == kNearest
                                                         ? TextureSampler::MagFilter::NEAREST
                                                         : TextureSampler::MagFilter::LINEAR);
    sampler.setWrapModeS(wrapOf(textures.mapModes[0]));
    sampler.setWrapModeT(wrapOf(textures.mapModes[1]));
    sampler.setWrapModeR(TextureSampler::WrapMode::REPEAT);

    // Colour maps are sRGB-encoded and must be linearised when sampled. The normal, occlusion and
    // metallic-roughness maps hold plain numbers, which that conversion would distort.
    const bool srgb = std::strcmp(parameter, "baseColorMap") == 0 ||
                      std::strcmp(parameter, "emissiveMap") == 0;
    // Only the base colour keeps an alpha channel; the decoder is asked for three channels for the
    // other maps.
    const int channels = std::strcmp(parameter, "baseColorMap") == 0 ? 4 : 3;

    ImageDecoder::Image image;
    bool decoded = false;
    if (AssimpTextureFiles::isEmbeddedReference(text)) {
        // Assimp refers to an embedded texture by a mark and its position in the scene's list, so
        // "*3" means mTextures[3]. The first character is skipped before the number is read.
        const unsigned index = unsigned(std::strtoul(text.c_str() + 1, nullptr, 10));
        if (index < scene.mNumTextures && scene.mTextures[index]) {
            const aiTexture& embedded = *scene.mTextures[index];
            // A compressed texture keeps its byte count in mWidth with a height of 0.
            const std::size_t size = embedded.mHeight == 0
                                             ? std::size_t(embedded.mWidth)
                                             : std::size_t(embedded.mWidth) * embedded.mHeight * 4;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(embedded.pcData);
            // Raw texels normally carry neither signature, so in effect embedded textures load
            // only when they are stored as compressed PNG or JPEG files.
            if (bytes && size > 0 && size <= std::size_t(INT32_MAX) && isPngOrJpeg(bytes, size)) {
                decoded = ImageDecoder::decode(bytes, size, image, channels);
            }
        }
    } else if (!text.empty()) {
        const utils::Path file(AssimpTextureFiles::resolve(
                state.modelFolder, std::string_view(texturePath.C_Str(), texturePath.length)));
        // A name that resolves to nothing or to a missing file leaves decoded false, and the
        // function returns before it creates any engine object.
        if (!file.isEmpty() && file.exists()) {
            decoded = ImageDecoder::decodeFile(file.getAbsolutePath().getPath(), image, channels);
        }
    }
    if (!decoded) return;
    // From here the pixels must reach ImageDecoder::release exactly once: directly if the texture
    // cannot be built, otherwise through the buffer descriptor's callback.
    std::uint8_t* pixels = image.pixels;
    const int width = image.width;
    const int height = image.height;

    using filament::Texture;
    // The format has to agree with the decoded channel count. With the current maps, baseColorMap
    // gives SRGB8_A8, emissiveMap SRGB8 and the others RGB8.
    const Texture::InternalFormat format =
            srgb ? (channels == 4 ? Texture::InternalFormat::SRGB8_A8
                                  : Texture::InternalFormat::SRGB8)
                 : (channels == 4 ? Texture::InternalFormat::RGBA8 : Texture::InternalFormat::RGB8);
    Texture* texture = Texture::Builder()
                               .width(std::uint32_t(width))
                               .height(std::uint32_t(height))
                               .levels(fullMipChain(width, height))
                               .sampler(Texture::Sampler::SAMPLER_2D)
                               .format(format)
                               .build(engine);
    if (!texture) {
        ImageDecoder::release(pixels);
        return;
    }
    // Each factor is widened before multiplying so that large images do not overflow int. Rows are
    // packed without padding: 1024x512 with 4 channels is 2,097,152 bytes.
    const std::size_t byteCount = std::size_t(width) * std::size_t(height) * std::size_t(channels);
    // The engine uploads asynchronously, so the pixels must stay alive after this function
    // returns; the callback frees them once the engine is done with them.
    Texture::PixelBufferDescriptor buffer(
            pixels, byteCount, channels == 4 ? Texture::Format::RGBA : Texture::Format::RGB,
            Texture::Type::UBYTE,
            [](void* bytes, std::size_t, void*) { ImageDecoder::release(bytes); });
    // Level 0 has to be set first, since generateMipmaps derives the smaller levels from it.
    texture->setImage(engine, 0, std::move(buffer));
    texture->generateMipmaps(engine);
    // Material instances only refer to a texture and do not own it, so the asset keeps it in its
    // list.
    state.asset->textures.push_back(texture);
    const std::string name = parameter;
    // The texture pointer is captured, not its contents, so the copies of this instance share one
    // texture. Nothing is recorded for a map that failed earlier.
    MaterialInstanceDuplicator::record(&instance, [name, texture, sampler](auto& target) {
        target.setParameter(name.c_str(), texture, sampler);
    });
}

} // namespace

// Finds or compiles the material for the key, creates an instance, then applies the maps and after
// them the factors. The result is entered in state.materials under the address of the Assimp
// material.
filament::MaterialInstance* AssimpConverter::createPbrMaterialInstance(const aiScene& scene,
                                                                       const aiMaterial& material,
                                                                       AssimpLoadState& state) {
    // Materials with the same key name share one compiled material and differ only in their
    // instances' parameters. The unlit flag is part of what the key is made from.
    const AssimpMaterialKey key = AssimpMaterialKey::fromMaterial(material, state.forceUnlit);
    const std::string name = key.name();
    filament::Material* compiled = mContext.findMaterial(name);
    if (!compiled) {
        compiled = createAssimpMaterial(mContext, name, key);
        // A failed compilation stores nothing in the table. The fallback enters its own instance
        // in state.materials, and it can still return null.
        if (!compiled) return createDefaultMaterialInstance(material, state);
        mContext.getMaterials().emplace(name, compiled);
    }
    filament::MaterialInstance* instance = compiled->createInstance();

    // Pairs each Assimp texture slot with the material parameter it feeds. UNKNOWN is Assimp's
    // slot for textures that fit no other type; here it is read as the metallic-roughness map.
    static constexpr struct {
        aiTextureType type;
        const char* parameter;
    } kMaps[] = {
            {aiTextureType_DIFFUSE, "baseColorMap"},
            {aiTextureType_UNKNOWN, "metallicRoughnessMap"},
            {aiTextureType_LIGHTMAP, "aoMap"},
            {aiTextureType_NORMALS, "normalMap"},
            {aiTextureType_EMISSIVE, "emissiveMap"},
    };
    TextureContext textures;
    for (const auto& map : kMaps) {
        aiTextureType type = map.type;
        // Assimp's OBJ importer files bump maps under HEIGHT, so that slot stands in when the
        // material has no NORMALS texture.
        if (type == aiTextureType_NORMALS && material.GetTextureCount(aiTextureType_NORMALS) == 0) {
            type = aiTextureType_HEIGHT;
        }
        aiString path;
        // Only the first texture of a slot is used, and its mapping, UV index, blend factor and
        // operation are not requested. An empty slot sets nothing on the instance.
        if (material.GetTexture(type, 0, &path, nullptr, nullptr, nullptr, nullptr,
                                textures.mapModes) != aiReturn_SUCCESS) {
            continue;
        }
        loadMaterialTexture(*mEngine, scene, state, textures, map.parameter, path,
                            kLinearMipmapLinear, kLinear, *instance);
    }

    // Every setting is recorded, so that the copies the instances of the model draw with (the
    // engine cannot copy a material instance) get it too.
    aiColor4D color;
    // A factor is recorded only when the material has the property; otherwise the parameter is
    // left untouched. The colour is passed on as stored, without an sRGB conversion.
    if (aiGetMaterialColor(&material, "$clr.diffuse", 0, 0, &color) == aiReturn_SUCCESS) {
        setRecorded(*instance, "baseColorFactor", float4(color.r, color.g, color.b, color.a));
    }
    // ai_real is float or double depending on how Assimp was built, hence the casts. The variable
    // is reused, but read only after a successful lookup.
    ai_real value = 0;
    if (aiGetMaterialFloat(&material, "$mat.metallicFactor", 0, 0, &value) == aiReturn_SUCCESS) {
        setRecorded(*instance, "metallicFactor", float(value));
    }
    if (aiGetMaterialFloat(&material, "$mat.roughnessFactor", 0, 0, &value) == aiReturn_SUCCESS) {
        setRecorded(*instance, "roughnessFactor", float(value));
    }
    if (aiGetMaterialColor(&material, "$clr.emissive", 0, 0, &color) == aiReturn_SUCCESS) {
        setRecorded(*instance, "emissiveFactor", float3(color.r, color.g, color.b));
    }
    state.materials.insert_or_assign(&material, instance);
    return instance;
}

// Returns null, with nothing entered in state.materials, when the default material is unavailable;
// callers must expect that.
filament::MaterialInstance*
AssimpConverter::createDefaultMaterialInstance(const aiMaterial& material, AssimpLoadState& state) {
    filament::Material* base = ensureAssimpDefaultMaterial(mContext);
    if (!base) return nullptr;
    const AssimpDefaultMaterialValues values = AssimpDefaultMaterialValues::fromMaterial(material);
    filament::MaterialInstance* instance = base->createInstance();
    const float4 color(values.color, values.opacity);
    // Recorded directly because this setParameter overload takes a colour type as well: the engine
    // converts the sRGB colour to linear, which setRecorded cannot ask for.
    MaterialInstanceDuplicator::record(instance, [color](filament::MaterialInstance& target) {
        target.setParameter("baseColor", filament::RgbaType::sRGB, color);
    });
    // In Filament's standard model 0.5 is the usual dielectric value: 0.16 * 0.5 * 0.5 gives 4%
    // reflection at normal incidence.
    setRecorded(*instance, "reflectance", 0.5f);
    setRecorded(*instance, "metallic", values.metallic);
    setRecorded(*instance, "roughness", values.roughness);
    // The opacity is passed twice, as the alpha of baseColor and as this separate parameter, so a
    // change to one must be made to both.
    setRecorded(*instance, "opacity", values.opacity);
    state.materials.insert_or_assign(&material, instance);
    return instance;
}

} // namespace Tarn
