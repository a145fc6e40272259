// Materials of models read through Assimp: the key read from an Assimp material, the name and
// the generated source, the "::ai_default" values, and compiled materials shared by name.

#include <gtest/gtest.h>

#include "Tarn/Resource/AssimpConverter.h"
#include "Tarn/Resource/AssimpLoadState.h"
#include "Tarn/Resource/AssimpMaterialKey.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Resource/ModelAsset.h"

#include <assimp/material.h>
#include <assimp/scene.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace {

using filament::math::float3;

// An Assimp material built in code, one property setter per case.
std::unique_ptr<aiMaterial> MaterialWith(const std::function<void(aiMaterial&)>& fill) {
    // An empty `std::function` tests false, so a case that passes `nullptr` gets a material
    // without properties instead of a `bad_function_call`. The caller owns the result and must
    // keep it alive while it is read.
    auto material = std::make_unique<aiMaterial>();
    if (fill) fill(*material);
    return material;
}

// Stores a single byte typed as a raw buffer, for the cases where the reader must see bytes and
// not a float or an integer. Assimp copies the data, so the address of the by-value parameter may
// be passed. `type` is the texture type for per-texture keys and stays 0 for keys of the whole
// material; the texture index is always 0.
void AddRawByte(aiMaterial& m, const char* key, std::uint8_t byte, unsigned type = 0) {
    m.AddBinaryProperty(&byte, 1, key, type, 0, aiPTI_Buffer);
}

// Pins the number behind each key's name. Compiled materials are looked up by that name, so two
// keys that gave the same number would share one material. Each case changes a field or two and
// states the result as an offset from the default key's number.
TEST(AssimpMaterialKey, NamesCountTheKeyBits) {
    struct Case {
        const char* what;
        Tarn::AssimpMaterialKey key;
        // Needs 64 bits: the default number, about 2.16 * 10^12, is far above 2^32.
        std::uint64_t value;
    };
    Tarn::AssimpMaterialKey unlit;
    unlit.unlit = 1;
    Tarn::AssimpMaterialKey twoSided;
    twoSided.doubleSided = 1;
    Tarn::AssimpMaterialKey secondSet;
    // Moving these two fields to set 1 lowers the number by 17 (16 + 1), so the number is not a
    // plain sum of the field values: here a larger field gives a smaller number.
    secondSet.baseColorUV = 1;
    secondSet.normalUV = 1;
    Tarn::AssimpMaterialKey opaque;
    opaque.alphaMode = 0;
    const Case cases[] = {
            {"all defaults", {}, 2164663517247ull},
            {"unlit", unlit, 2164663517247ull + 512},
            {"double-sided", twoSided, 2164663517247ull + 1024},
            {"base colour and normal on set 1", secondSet, 2164663517247ull - 17},
            {"opaque", opaque, 2164663517247ull - 32 + 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.key.value(), c.value);
        // The name is the fixed prefix followed by the number in decimal, without padding.
        EXPECT_EQ(c.key.name(), "::ai_gltf_" + std::to_string(c.value));
    }
    EXPECT_FALSE(Tarn::AssimpMaterialKey{}.usesSecondUVSet());
    EXPECT_TRUE(secondSet.usesSecondUVSet());
}

// Feeds `fromMaterial` one property at a time and checks that only the matching field moves. The
// same key is stored under several property types, because the type decides whether a value is
// counted.
TEST(AssimpMaterialKey, IsReadFromTheAssimpMaterialsProperties) {
    struct Case {
        const char* what;
        std::function<void(aiMaterial&)> fill;
        bool forceUnlit;
        // Expected fields, in the order in which the four trailing numbers of each case are
        // written.
        std::uint8_t doubleSided, unlit, baseColorUV, normalUV;
    };
    const Case cases[] = {
            {"nothing", nullptr, false, 0, 0, 0, 0},
            {"two-sided float",
             [](aiMaterial& m) {
                 // Not 1 on purpose: a float other than zero counts as two-sided.
                 float v = 2.5f;
                 m.AddProperty(&v, 1, "$mat.twosided");
             },
             false, 1, 0, 0, 0},
            {"two-sided zero integer",
             [](aiMaterial& m) {
                 // The property is present but zero, so its mere presence must not make the
                 // material two-sided.
                 int v = 0;
                 m.AddProperty(&v, 1, "$mat.twosided");
             },
             false, 0, 0, 0, 0},
            {"two-sided integer",
             [](aiMaterial& m) {
                 int v = 1;
                 m.AddProperty(&v, 1, "$mat.twosided");
             },
             false, 1, 0, 0, 0},
            {"two-sided raw byte", [](aiMaterial& m) { AddRawByte(m, "$mat.twosided", 1); }, false,
             1, 0, 0, 0},
            // The shading mode counts only as a raw buffer; Assimp's importers store integers.
            {"unlit shading as integer",
             [](aiMaterial& m) {
                 int v = 9;
                 m.AddProperty(&v, 1, "$mat.shadingm");
             },
             false, 0, 0, 0, 0},
            {"unlit shading as raw buffer",
             [](aiMaterial& m) {
                 // The same 9 as in the integer case, but typed as a buffer of 4 bytes, the size
                 // of the `int32_t`; only this form sets `unlit`.
                 std::int32_t v = 9;
                 m.AddBinaryProperty(&v, 4, "$mat.shadingm", 0, 0, aiPTI_Buffer);
             },
             false, 0, 1, 0, 0},
            {"forced unlit", nullptr, true, 0, 1, 0, 0},
            {"diffuse on set 1",
             [](aiMaterial& m) { AddRawByte(m, "$tex.uvwsrc", 1, aiTextureType_DIFFUSE); }, false,
             0, 0, 1, 0},
            {"diffuse set as integer",
             [](aiMaterial& m) {
                 // Set 1 stored as an integer is passed over, and the base colour stays on set 0.
                 // The raw byte in the case before it is what selects set 1.
                 int v = 1;
                 m.AddProperty(&v, 1, "$tex.uvwsrc", aiTextureType_DIFFUSE, 0);
             },
             false, 0, 0, 0, 0},
            {"height map on set 1 without normals",
             [](aiMaterial& m) { AddRawByte(m, "$tex.uvwsrc", 1, aiTextureType_HEIGHT); }, false, 0,
             0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto material = MaterialWith(c.fill);
        const Tarn::AssimpMaterialKey key =
                Tarn::AssimpMaterialKey::fromMaterial(*material, c.forceUnlit);
        EXPECT_EQ(key.doubleSided, c.doubleSided);
        EXPECT_EQ(key.unlit, c.unlit);
        // None of the properties used here touches the alpha mode, so one expected value serves
        // every case.
        EXPECT_EQ(key.alphaMode, 2);
        EXPECT_EQ(key.baseColorUV, c.baseColorUV);
        // In the last case only the height map names a UV set, and the normal map's field takes it
        // over.
        EXPECT_EQ(key.normalUV, c.normalUV);
    }
}

TEST(AssimpMaterialKey, GeneratedSourceOfTheDefaultKey) {
    // Compared as a whole, so every tab, blank and line break counts. The order of statements
    // matters to Filament too: `material.normal` has to be set before `prepareMaterial`, which
    // derives the shading vectors from it.
    const std::string expected =
            "\n\t\tvoid material(inout MaterialInputs material) {\n\t"
            "float2 normalUV             = getUV0() ;\n"
            "float2 baseColorUV          = getUV0() ;\n"
            "float2 metallicRoughnessUV  = getUV0() ;\n"
            "float2 aoUV                 = getUV0() ;\n"
            "float2 emissiveUV           = getUV0() ;\n"
            "\n\t\t\tmaterial.normal   = texture(materialParams_normalMap, normalUV).xyz * 2.0 - 1.0;"
            "\n\t\t\tmaterial.normal.y =-material.normal.y;\n\t\t"
            "\n\t\tprepareMaterial(material);"
            "\n\t\tmaterial.baseColor  = texture(materialParams_baseColorMap, baseColorUV);"
            "\n\t\tmaterial.baseColor *= materialParams.baseColorFactor;\n\t"
            "\n\t\t\tmaterial.baseColor.rgb *= material.baseColor.a;\n\t\t"
            "\n\t\t\tvec4 metallicRoughness    = texture(materialParams_metallicRoughnessMap, metallicRoughnessUV);"
            "\n\t\t\tmaterial.roughness        = materialParams.roughnessFactor * metallicRoughness.g;"
            "\n\t\t\tmaterial.metallic         = materialParams.metallicFactor  * metallicRoughness.b;\n"
            "\n\t\t\tmaterial.ambientOcclusion = texture(materialParams_aoMap, aoUV).r;\n"
            "\n\t\t\tmaterial.emissive.rgb     = texture(materialParams_emissiveMap, emissiveUV).rgb;"
            "\n\t\t\tmaterial.emissive.rgb    *=         materialParams.emissiveFactor.rgb;"
            "\n\t\t\tmaterial.emissive.a       = 0.0;\n\t\t"
            "\n\t\tmaterial.postLightingColor = float4(materialParams.opacity);\n\t"
            "}\n";
    EXPECT_EQ(Tarn::generateMaterialSource({}), expected);

    // Unlit, opaque, base colour on set 1: no normal or lighting inputs, no premultiplication.
    Tarn::AssimpMaterialKey key;
    key.unlit = 1;
    key.alphaMode = 0;
    key.baseColorUV = 1;
    const std::string unlit = Tarn::generateMaterialSource(key);
    EXPECT_NE(unlit.find("float2 baseColorUV          = getUV1() ;\n"), std::string::npos);
    EXPECT_EQ(unlit.find("material.normal"), std::string::npos);
    // The trailing blank matters: it matches the sampled variable but not `metallicRoughnessUV` or
    // `metallicRoughnessMap`, so a UV declaration left in the source does not fail the check.
    EXPECT_EQ(unlit.find("metallicRoughness "), std::string::npos);
    // Looks for the multiplication by alpha only; the one by `baseColorFactor` is written
    // `baseColor *=` and does not match.
    EXPECT_EQ(unlit.find("baseColor.rgb *="), std::string::npos);
    EXPECT_NE(unlit.find("postLightingColor"), std::string::npos);
}

TEST(AssimpDefaultMaterialValues, FollowDiffuseSpecularShininessAndOpacity) {
    auto colour = [](aiMaterial& m, const char* key, float r, float g, float b) {
        aiColor4D c(r, g, b, 1.0f);
        m.AddProperty(&c, 1, key);
    };
    auto number = [](aiMaterial& m, const char* key, float v) { m.AddProperty(&v, 1, key); };
    struct Case {
        const char* what;
        std::function<void(aiMaterial&)> fill;
        float3 color;
        float opacity, roughness, metallic;
    };
    // The lambdas capture `colour` and `number` by reference, so both must outlive this table.
    // Shininess 98 expects sqrt(0.02), about 0.141, which is sqrt(2 / (98 + 2)); by the same
    // formula -10 would take the root of a negative number, and the expected roughness is 1
    // instead.
    const Case cases[] = {
            {"nothing", nullptr, float3(1.0f), 1.0f, 1.0f, 0.0f},
            {"grey specular on a red surface",
             [&](aiMaterial& m) {
                 colour(m, "$clr.diffuse", 1, 0, 0);
                 // A grey specular beside a coloured diffuse is taken as a plain highlight: the
                 // diffuse colour stays and metallic is 0.
                 colour(m, "$clr.specular", 0.5f, 0.5f, 0.5f);
             },
             float3(1, 0, 0), 1.0f, 1.0f, 0.0f},
            {"grey specular on a black surface",
             [&](aiMaterial& m) {
                 // With no diffuse colour to show, the same grey specular becomes the colour and
                 // the surface counts as metal.
                 colour(m, "$clr.diffuse", 0, 0, 0);
                 colour(m, "$clr.specular", 0.5f, 0.5f, 0.5f);
             },
             float3(0.5f), 1.0f, 1.0f, 1.0f},
            {"tinted specular",
             [&](aiMaterial& m) {
                 colour(m, "$clr.diffuse", 1, 1, 1);
                 // A specular whose channels differ marks a metal even over a white diffuse, and
                 // replaces it as the colour.
                 colour(m, "$clr.specular", 0.9f, 0.6f, 0.2f);
             },
             float3(0.9f, 0.6f, 0.2f), 1.0f, 1.0f, 1.0f},
            {"opacity 0 is opaque", [&](aiMaterial& m) { number(m, "$mat.opacity", 0.0f); },
             float3(1.0f), 1.0f, 1.0f, 0.0f},
            {"half opacity", [&](aiMaterial& m) { number(m, "$mat.opacity", 0.5f); }, float3(1.0f),
             0.5f, 1.0f, 0.0f},
            {"shininess 98", [&](aiMaterial& m) { number(m, "$mat.shininess", 98.0f); },
             float3(1.0f), 1.0f, std::sqrt(0.02f), 0.0f},
            {"negative shininess", [&](aiMaterial& m) { number(m, "$mat.shininess", -10.0f); },
             float3(1.0f), 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto material = MaterialWith(c.fill);
        const auto values = Tarn::AssimpDefaultMaterialValues::fromMaterial(*material);
        EXPECT_EQ(values.color, c.color);
        EXPECT_FLOAT_EQ(values.opacity, c.opacity);
        EXPECT_FLOAT_EQ(values.roughness, c.roughness);
        EXPECT_FLOAT_EQ(values.metallic, c.metallic);
    }
}

TEST(AssimpMaterials, CompiledMaterialsAreSharedByNameAcrossModels) {
    // The no-op backend needs neither a window nor a GPU. The context is declared before the
    // converters because it holds the materials that they share.
    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    // Five distinct keys, used by 100 models.
    const std::function<void(aiMaterial&)> fills[5] = {
            nullptr,
            [](aiMaterial& m) { AddRawByte(m, "$mat.twosided", 1); },
            [](aiMaterial& m) {
                std::int32_t v = 9;
                m.AddBinaryProperty(&v, 4, "$mat.shadingm", 0, 0, aiPTI_Buffer);
            },
            [](aiMaterial& m) { AddRawByte(m, "$tex.uvwsrc", 1, aiTextureType_DIFFUSE); },
            [](aiMaterial& m) {
                AddRawByte(m, "$mat.twosided", 1);
                // Together with the two-sided flag this gives a key of its own, distinct from the
                // second entry's.
                AddRawByte(m, "$tex.uvwsrc", 1, aiTextureType_EMISSIVE);
            },
    };
    std::unique_ptr<aiMaterial> materials[5];
    for (int i = 0; i < 5; ++i) materials[i] = MaterialWith(fills[i]);
    aiScene scene;
    auto generated = [&context] {
        int count = 0;
        for (const auto& [name, material] : context.getMaterials()) {
            // `rfind` with position 0 can match only at the start, so this is a prefix test. It
            // leaves out `::ai_default`, which lives in the same map.
            count += name.rfind("::ai_gltf_", 0) == 0 ? 1 : 0;
        }
        return count;
    };
    for (int model = 0; model < 100; ++model) {
        Tarn::AssimpConverter converter(context);
        // A fresh state for each model: instances are remembered within one model, whereas
        // compiled materials are found again through the context.
        Tarn::AssimpLoadState state;
        state.generatedMaterials = true;
        state.asset = converter.getAsset();
        for (int i = 0; i < 5; ++i) {
            filament::MaterialInstance* instance =
                    converter.getMaterialInstance(scene, *materials[i], state);
            // Fatal, because the instance is dereferenced below.
            ASSERT_NE(instance, nullptr);
            // The same Assimp material in one model gives the same instance.
            EXPECT_EQ(converter.getMaterialInstance(scene, *materials[i], state), instance);
            // Added once although it was fetched twice, since both calls gave the same pointer.
            converter.getAsset()->materialInstances.push_back(instance); // the asset frees it
            EXPECT_EQ(instance->getMaterial()->getName(),
                      Tarn::AssimpMaterialKey::fromMaterial(*materials[i], false).name());
        }
        if (model == 0) {
            EXPECT_EQ(generated(), 5);
        }
    }
    // Still five after 500 converted materials: the 99 later models found theirs by name and
    // compiled nothing new.
    EXPECT_EQ(generated(), 5);
    EXPECT_NE(context.findMaterial("::ai_default"), nullptr);
}

} // namespace
