#pragma once

#include <cstdint>
#include <string>

#include <math/vec3.h>

struct aiMaterial;

namespace filament {
class Material;
} // namespace filament

namespace Tarn {

class Context;

/**
 * What tells apart the materials generated at run time for imported models (OBJ files): sidedness,
 * lighting, alpha mode and the texture-coordinate set each of the five maps samples. Two keys
 * that give the same name() share one compiled material in the context's material table.
 */
struct AssimpMaterialKey {
    std::uint8_t doubleSided = 0;
    std::uint8_t unlit = 0;
    std::uint8_t alphaMode = 2; // 0 opaque, 1 mask, 2 blend
    float alphaMaskThreshold = 0.5f;
    std::uint8_t baseColorUV = 0;
    std::uint8_t metallicRoughnessUV = 0;
    std::uint8_t emissiveUV = 0;
    std::uint8_t aoUV = 0;
    std::uint8_t normalUV = 0;

    /// The number the name is made of: the threshold's bit pattern times 2048, then one bit
    /// each for double-sided (1024), unlit (512), the alpha mode (128, 64 or 32) and every map
    /// on set 0 (16 base colour, 8 metallic-roughness, 4 emissive, 2 occlusion, 1 normal).
    std::uint64_t value() const noexcept;
    /// "::ai_gltf_" followed by value() in decimal.
    std::string name() const;
    /// True when any map samples a set above 0, so the material needs UV1 as well.
    bool usesSecondUVSet() const noexcept;

    /// The key of an Assimp material: sidedness from "$mat.twosided", unlit when forced or
    /// when "$mat.shadingm" is a raw buffer holding 9, blending, and each map's set from a
    /// raw-buffer "$tex.uvwsrc" (other storage reads as set 0).
    static AssimpMaterialKey fromMaterial(const aiMaterial& material, bool forceUnlit);
};

/// The values of a "::ai_default" instance for an Assimp material: the diffuse colour (white
/// without one), an opacity above 0 (else 1), roughness from the shininess exponent, and a metal
/// of the specular colour when that colour is tinted or the diffuse one black.
struct AssimpDefaultMaterialValues {
    filament::math::float3 color{1.0f};
    float opacity = 1.0f;
    float roughness = 1.0f;
    float metallic = 0.0f;

    static AssimpDefaultMaterialValues fromMaterial(const aiMaterial& material);
};

/// The fragment source of the material function for a key.
std::string generateMaterialSource(const AssimpMaterialKey& key);

/**
 * Compiles the generated source for a key into a material named `name` for the context's
 * engine (shader targets from the engine's backend), with the twelve parameters of the
 * generated materials and their defaults on the default instance. Null when the compile fails
 * (logged). The caller enters the material in the context's material table.
 */
filament::Material* createAssimpMaterial(Context& context, const std::string& name,
                                         const AssimpMaterialKey& key);

/// Makes sure "::ai_default", the built-in lit material of imported models without a physically
/// based description, is in the context's material table with its default values; answers it
/// (null when it cannot be built, logged).
filament::Material* ensureAssimpDefaultMaterial(Context& context);

} // namespace Tarn
