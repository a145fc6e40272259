/*
 * Reduces an Assimp material to a small key and builds Filament materials at run time from it, or
 * falls back on one embedded, precompiled material. The key is read from the material's raw
 * properties, turned into shader text by generateMaterialSource, and compiled by
 * createAssimpMaterial; its value doubles as a number for the material's name. The other path
 * loads the embedded package once per context and registers it as "::ai_default", while
 * AssimpDefaultMaterialValues derives colour, metalness, roughness and opacity from the classic
 * diffuse, specular and shininess entries. Apart from the one-time compiler set-up, state lives in
 * the context and its engine.
 */
#include "Tarn/Resource/AssimpMaterialKey.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Logger.h"

#include "Embedded/MaterialAiDefault.h"

#include <assimp/material.h>
#include <filamat/MaterialBuilder.h>
#include <filament/Color.h>
#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/TextureSampler.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

namespace Tarn {

namespace {

using filament::math::float3;
using filament::math::float4;

// The names must match the sampler parameters createAssimpMaterial declares and the ones the
// generated source reads. The normal map has to stay at index 4, because the loop over the
// defaults picks its texture by that position.
constexpr const char* kSamplerParameters[5] = {"baseColorMap", "metallicRoughnessMap", "aoMap",
                                               "emissiveMap", "normalMap"};

filament::TextureSampler defaultMapSampler() {
    filament::TextureSampler sampler(filament::TextureSampler::MinFilter::LINEAR_MIPMAP_LINEAR,
                                     filament::TextureSampler::MagFilter::LINEAR,
                                     filament::TextureSampler::WrapMode::REPEAT);
    sampler.setWrapModeR(filament::TextureSampler::WrapMode::REPEAT);
    return sampler;
}

// Limits a runtime compile to the shaders of the backend in use. A backend not named here gets a
// package for all of them, which is larger and slower to build but still loads.
filamat::MaterialBuilder::TargetApi targetApiOf(filament::Engine::Backend backend) {
    using TargetApi = filamat::MaterialBuilder::TargetApi;
    switch (backend) {
    case filament::Engine::Backend::OPENGL: return TargetApi::OPENGL;
    case filament::Engine::Backend::VULKAN: return TargetApi::VULKAN;
    case filament::Engine::Backend::METAL: return TargetApi::METAL;
    // The no-op backend reads OpenGL packages.
    case filament::Engine::Backend::NOOP: return TargetApi::OPENGL;
    default: return TargetApi::ALL;
    }
}

// The property stays owned by the material, so the pointer is good only as long as the material
// lives. Null means that no entry has this key, semantic and index.
const aiMaterialProperty* findProperty(const aiMaterial& material, const char* key,
                                       unsigned semantic = 0, unsigned index = 0) {
    const aiMaterialProperty* property = nullptr;
    if (aiGetMaterialProperty(&material, key, semantic, index, &property) != aiReturn_SUCCESS) {
        return nullptr;
    }
    return property;
}

// The first byte of a property stored as a raw buffer, else 0.
std::uint8_t rawByte(const aiMaterialProperty* property) {
    if (!property || property->mType != aiPTI_Buffer || property->mDataLength < 1) return 0;
    return std::uint8_t(property->mData[0]);
}

// The flag's type depends on the importer that wrote it, so each storage type is read in its own
// way. A missing or empty entry, or one of another type, counts as single-sided.
std::uint8_t doubleSidedOf(const aiMaterial& material) {
    const aiMaterialProperty* p = findProperty(material, "$mat.twosided");
    if (!p || p->mDataLength < 1) return 0;
    switch (p->mType) {
    case aiPTI_Float: {
        float v = 0.0f;
        // The data is a plain byte array with no promised alignment, hence the copy instead of a
        // cast. Data too short for the type leaves the zero, which reads as single-sided.
        if (p->mDataLength >= sizeof(v)) std::memcpy(&v, p->mData, sizeof(v));
        return v != 0.0f ? 1 : 0;
    }
    case aiPTI_Double: {
        double v = 0.0;
        if (p->mDataLength >= sizeof(v)) std::memcpy(&v, p->mData, sizeof(v));
        return v != 0.0 ? 1 : 0;
    }
    case aiPTI_Integer: return p->mData[0] != 0 ? 1 : 0;
    case aiPTI_Buffer: return std::uint8_t(p->mData[0]);
    default: return 0;
    }
}

// Assimp's unlit shading mode (9), read only where it is stored as a raw buffer.
bool shadingIsUnlit(const aiMaterial& material) {
    const aiMaterialProperty* p = findProperty(material, "$mat.shadingm");
    if (!p || p->mType != aiPTI_Buffer || p->mDataLength < 4) return false;
    std::int32_t mode = 0;
    std::memcpy(&mode, p->mData, sizeof(mode));
    return mode == 9;
}

// A missing entry, or one not stored as a raw buffer, gives set 0, the first set of texture
// coordinates.
std::uint8_t uvSetOf(const aiMaterial& material, aiTextureType type) {
    return rawByte(findProperty(material, "$tex.uvwsrc", type, 0));
}

} // namespace

AssimpMaterialKey AssimpMaterialKey::fromMaterial(const aiMaterial& material, bool forceUnlit) {
    AssimpMaterialKey key;
    key.doubleSided = doubleSidedOf(material);
    key.unlit = (forceUnlit || shadingIsUnlit(material)) ? 1 : 0;
    // Each key made here has alpha mode 2, so its material is blended as FADE and its source
    // premultiplies the colour by alpha.
    key.alphaMode = 2;
    key.alphaMaskThreshold = 0.5f;
    key.baseColorUV = uvSetOf(material, aiTextureType_DIFFUSE);
    // Assimp's glTF importer files the combined metallic-roughness texture under the unknown type,
    // so its coordinate set is looked up there.
    key.metallicRoughnessUV = uvSetOf(material, aiTextureType_UNKNOWN);
    key.emissiveUV = uvSetOf(material, aiTextureType_EMISSIVE);
    key.aoUV = uvSetOf(material, aiTextureType_LIGHTMAP);
    // Some importers file a normal map as a height map. The set is taken from the normals slot
    // only if that slot names a texture, otherwise from the height slot.
    key.normalUV = findProperty(material, "$tex.file", aiTextureType_NORMALS, 0)
                           ? uvSetOf(material, aiTextureType_NORMALS)
                           : uvSetOf(material, aiTextureType_HEIGHT);
    return key;
}

AssimpDefaultMaterialValues AssimpDefaultMaterialValues::fromMaterial(const aiMaterial& material) {
    AssimpDefaultMaterialValues values;
    aiColor4D diffuse;
    if (aiGetMaterialColor(&material, "$clr.diffuse", 0, 0, &diffuse) == aiReturn_SUCCESS) {
        values.color = float3(diffuse.r, diffuse.g, diffuse.b);
    }
    ai_real value = 0;
    // An opacity of 0 is not taken over, so such a material keeps the default opacity instead of
    // vanishing.
    if (aiGetMaterialFloat(&material, "$mat.opacity", 0, 0, &value) == aiReturn_SUCCESS &&
        value > 0) {
        values.opacity = float(value);
    }
    float shininess = 0.0f;
    if (aiGetMaterialFloat(&material, "$mat.shininess", 0, 0, &value) == aiReturn_SUCCESS) {
        // Negative exponents (outside the format's range) would give no roughness at all.
        shininess = std::max(float(value), 0.0f);
    }
    // Turns a specular exponent into a roughness: 0, also used when the entry is missing, gives 1,
    // 6 gives 0.5 and 30 gives 0.25. The clamp above keeps the divisor at 2 or more.
    values.roughness = std::sqrt(2.0f / (shininess + 2.0f));
    aiColor4D specular;
    if (aiGetMaterialColor(&material, "$clr.specular", 0, 0, &specular) == aiReturn_SUCCESS) {
        // A coloured specular, or one on a black surface, is taken as a metal's colour.
        const bool coloured = specular.r != specular.g && specular.r != specular.b;
        // Compares the diffuse colour read above, so the diffuse entry has to be handled first. A
        // specular of (1.0, 0.8, 0.3) replaces the diffuse colour and makes the surface fully
        // metallic; a grey one over a non-black diffuse changes nothing.
        if (coloured || values.color == float3(0.0f)) {
            values.color = float3(specular.r, specular.g, specular.b);
            values.metallic = 1.0f;
        }
    }
    return values;
}

std::uint64_t AssimpMaterialKey::value() const noexcept {
    // Takes the float's bit pattern, not its rounded value: 0.5 becomes 1056964608. Multiplying by
    // 2048 moves it above the eleven low bits that hold the flags, and the result needs at most 43
    // bits.
    const std::uint64_t threshold = std::bit_cast<std::uint32_t>(alphaMaskThreshold);
    std::uint64_t v =
            threshold * 2048u + std::uint64_t(doubleSided) * 1024u + std::uint64_t(unlit) * 512u;
    // One bit for each alpha mode, with every value other than 0 and 1 counted as mode 2.
    v += alphaMode == 0 ? 128u : alphaMode == 1 ? 64u : 32u;
    // The five lowest bits are set for maps that use set 0, so a key with all maps on the first
    // set ends in 31.
    if (baseColorUV == 0) v += 16;
    if (metallicRoughnessUV == 0) v += 8;
    if (emissiveUV == 0) v += 4;
    if (aoUV == 0) v += 2;
    if (normalUV == 0) v += 1;
    return v;
}

// A single-sided, lit key from fromMaterial with all maps on set 0 is 1056964608 * 2048 + 32 + 31,
// which gives "::ai_gltf_2164663517247"; with doubleSided at 1 the number is 1024 higher.
std::string AssimpMaterialKey::name() const { return "::ai_gltf_" + std::to_string(value()); }

bool AssimpMaterialKey::usesSecondUVSet() const noexcept {
    return baseColorUV > 0 || metallicRoughnessUV > 0 || emissiveUV > 0 || aoUV > 0 || normalUV > 0;
}

// Writes the body of the material function as text. The parameter names in it must be declared by
// createAssimpMaterial, and the parts left out for an unlit key must agree with the shading model
// chosen there, or the compile fails.
std::string generateMaterialSource(const AssimpMaterialKey& key) {
    std::string s = "\n\t\tvoid material(inout MaterialInputs material) {\n\t";
    // Completes a line with the set's number: for set 1 the prefix ending in "getUV" becomes
    // "getUV1() ;".
    auto uvLine = [&s](const char* prefix, std::uint8_t set) {
        s += prefix;
        s += std::to_string(unsigned(set));
        s += "() ;\n";
    };
    uvLine("float2 normalUV             = getUV", key.normalUV);
    uvLine("float2 baseColorUV          = getUV", key.baseColorUV);
    uvLine("float2 metallicRoughnessUV  = getUV", key.metallicRoughnessUV);
    uvLine("float2 aoUV                 = getUV", key.aoUV);
    uvLine("float2 emissiveUV           = getUV", key.emissiveUV);
    // Filament needs the normal before prepareMaterial, which derives the shading vectors from it.
    // Texels map from [0, 1] to [-1, 1], and the flipped y turns the map's green direction round.
    // Unlit materials have no normal input, so the block must be absent for them.
    if (key.unlit == 0) {
        s += "\n\t\t\tmaterial.normal   = texture(materialParams_normalMap, normalUV).xyz * 2.0 - "
             "1.0;\n\t\t\tmaterial.normal.y =-material.normal.y;\n\t\t";
    }
    s += "\n\t\tprepareMaterial(material);\n\t\tmaterial.baseColor  = "
         "texture(materialParams_baseColorMap, baseColorUV);\n\t\tmaterial.baseColor *= "
         "materialParams.baseColorFactor;\n\t";
    // Filament's blending expects colours already multiplied by alpha: a red of 0.8 at alpha 0.5
    // has to leave the shader as 0.4.
    if (key.alphaMode == 2) s += "\n\t\t\tmaterial.baseColor.rgb *= material.baseColor.a;\n\t\t";
    // One texture carries roughness in green and metalness in blue, as in glTF; occlusion is the
    // red channel of its own map.
    if (key.unlit == 0) {
        s += "\n\t\t\tvec4 metallicRoughness    = texture(materialParams_metallicRoughnessMap, "
             "metallicRoughnessUV);\n\t\t\tmaterial.roughness        = "
             "materialParams.roughnessFactor * metallicRoughness.g;\n\t\t\tmaterial.metallic      "
             "   = materialParams.metallicFactor  * metallicRoughness.b;\n\n\t\t\t"
             "material.ambientOcclusion = texture(materialParams_aoMap, aoUV).r;\n\n\t\t\t"
             "material.emissive.rgb     = texture(materialParams_emissiveMap, emissiveUV).rgb;"
             "\n\t\t\tmaterial.emissive.rgb    *=         materialParams.emissiveFactor.rgb;\n\t\t\t"
             "material.emissive.a       = 0.0;\n\t\t";
    }
    // Multiplied onto the lit colour through the builder's MULTIPLY post-lighting mode. All four
    // channels carry the opacity, so premultiplied colour and alpha fade together: 0.25 leaves a
    // quarter of each.
    s += "\n\t\tmaterial.postLightingColor = float4(materialParams.opacity);\n\t";
    s += "}\n";
    return s;
}

// Returns null after logging when the source does not compile or the engine rejects the package.
// The new material is not entered in the context's materials here, unlike the default one.
filament::Material* createAssimpMaterial(Context& context, const std::string& name,
                                         const AssimpMaterialKey& key) {
    using filamat::MaterialBuilder;
    using filament::BlendingMode;
    using UniformType = MaterialBuilder::UniformType;
    using SamplerType = MaterialBuilder::SamplerType;
    // The builder's compilers are set up once for the process and kept.
    static std::once_flag initialised;
    std::call_once(initialised, [] { MaterialBuilder::init(); });

    filament::Engine& engine = *context.getEngine();
    const std::string source = generateMaterialSource(key);
    MaterialBuilder builder;
    // Two-pass transparency keeps a blended mesh from showing its own triangles in arbitrary
    // order: a double-sided one draws back faces before front faces, a single-sided one fills the
    // depth buffer first.
    builder.name(name.c_str())
            .material(source.c_str(), 0)
            .targetApi(targetApiOf(engine.getBackend()))
            .postLightingBlending(BlendingMode::MULTIPLY)
            .doubleSided(key.doubleSided != 0)
            .transparencyMode(key.doubleSided ? filament::TransparencyMode::TWO_PASSES_TWO_SIDES
                                              : filament::TransparencyMode::TWO_PASSES_ONE_SIDE)
            .require(filament::VertexAttribute::UV0)
            .parameter(SamplerType::SAMPLER_2D, "baseColorMap")
            .parameter(UniformType::FLOAT4, "baseColorFactor")
            .parameter(SamplerType::SAMPLER_2D, "metallicRoughnessMap")
            .parameter(UniformType::FLOAT, "metallicFactor")
            .parameter(UniformType::FLOAT, "roughnessFactor")
            .parameter(SamplerType::SAMPLER_2D, "aoMap")
            .parameter(UniformType::FLOAT, "aoStrength")
            .parameter(SamplerType::SAMPLER_2D, "emissiveMap")
            .parameter(UniformType::FLOAT3, "emissiveFactor")
            .parameter(SamplerType::SAMPLER_2D, "normalMap")
            .parameter(UniformType::FLOAT, "normalScale")
            .parameter(UniformType::FLOAT, "opacity");
    // The generated source calls getUV1 for a map on set 1, which compiles only if the attribute
    // is required. Asking for it only then spares other meshes a second set.
    if (key.usesSecondUVSet()) builder.require(filament::VertexAttribute::UV1);
    switch (key.alphaMode) {
    case 0: builder.blending(BlendingMode::OPAQUE); break;
    case 1: builder.blending(BlendingMode::MASKED); break;
    case 2: builder.blending(BlendingMode::FADE); break;
    default: break;
    }
    builder.shading(key.unlit == 1 ? filament::Shading::UNLIT : filament::Shading::LIT);

    filamat::Package package = builder.build(engine.getJobSystem());
    if (!package.isValid()) {
        Logger::Instance().Log(LogLevel::Warning,
                               "createAssimpMaterial() -> material cannot be compiled : {}", name);
        return nullptr;
    }
    filament::Material* material = filament::Material::Builder()
                                           .package(package.getData(), package.getSize())
                                           .build(engine);
    if (!material) {
        Logger::Instance().Log(LogLevel::Warning,
                               "createAssimpMaterial() -> material cannot be built : {}", name);
        return nullptr;
    }
    // New instances start from the default instance's values, so a map or factor that nobody sets
    // still has a usable value.
    filament::MaterialInstance* defaults = material->getDefaultInstance();
    defaults->setParameter("baseColorFactor", float4(1.0f));
    defaults->setParameter("emissiveFactor", float3(0.0f));
    defaults->setParameter("metallicFactor", 0.0f);
    defaults->setParameter("roughnessFactor", 0.5f);
    defaults->setParameter("normalScale", 1.0f);
    defaults->setParameter("aoStrength", 1.0f);
    defaults->setParameter("opacity", 1.0f);
    const filament::TextureSampler sampler = defaultMapSampler();
    for (const char* parameter : kSamplerParameters) {
        // Comparing pointers is enough, since the loop variable is copied from this same array.
        // White is neutral for maps that get multiplied by a factor, but as a normal it would
        // decode to (1, 1, 1), a tilted direction, so the normal map gets its own texture.
        const bool normal = parameter == kSamplerParameters[4];
        defaults->setParameter(parameter,
                               normal ? context.getNormalTexture() : context.getWhiteTexture(),
                               sampler);
    }
    return material;
}

// Can be called repeatedly: the first success registers the material in the context and later
// calls return that one. A failure logs, returns null and registers nothing.
filament::Material* ensureAssimpDefaultMaterial(Context& context) {
    if (filament::Material* existing = context.findMaterial("::ai_default")) return existing;
    const auto package = Embedded::MaterialAiDefault();
    filament::Material* material = filament::Material::Builder()
                                           .package(package.data(), package.size())
                                           .build(*context.getEngine());
    if (!material) {
        Logger::Instance().Log(LogLevel::Warning,
                               "ensureAssimpDefaultMaterial() -> material cannot be built : {}",
                               "::ai_default");
        return nullptr;
    }
    filament::MaterialInstance* defaults = material->getDefaultInstance();
    defaults->setParameter("baseColor", filament::RgbaType::LINEAR, float4(1.0f));
    defaults->setParameter("metallic", 0.0f);
    defaults->setParameter("roughness", 0.5f);
    defaults->setParameter("reflectance", 0.5f);
    defaults->setParameter("opacity", 1.0f);
    context.getMaterials().emplace("::ai_default", material);
    return material;
}

} // namespace Tarn
