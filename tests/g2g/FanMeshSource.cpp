/*
 * Collects polygons as flat triangle fans and writes them into a glTF document as one mesh. Calls
 * to add gather positions and indices in two growing arrays; emitAll turns these into buffer
 * views, accessors, a material and a mesh, then empties them for the next batch. Each glTF part
 * refers to earlier ones by the index that Append returned, so the order of writing matters. The
 * factory at the end hands such a source to chosen layers and none to the others.
 */
#include "FanMeshSource.h"

#include <algorithm>
#include <limits>

#include "g2g/BuildGltfDocument.h"
#include "g2g/ConverterConfig.h"
#include "g2g/Geojson/Items.h"
#include "g2g/GltfComponent/Accessor.h"
#include "g2g/GltfComponent/Material.h"
#include "g2g/GltfComponent/Mesh.h"

namespace g2g::test {

using namespace GltfComponent;

FanMeshSource::FanMeshSource(GltfModifier modifier, std::array<float, 4> colour)
    : mModifier(modifier), mColour(colour) {}

void FanMeshSource::add(const Geojson::Polygon& polygon) {
    if (polygon.rings.empty()) {
        return;
    }
    // Works on a copy because the closing point may have to be removed. Polygons that fall out on
    // the way, with no ring or fewer than three distinct corners, are not counted.
    std::vector<Geojson::Point2> ring = polygon.rings[0];
    // GeoJSON rings repeat their first point at the end. Keeping it would add a triangle without
    // area.
    if (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) {
        ring.pop_back();
    }
    if (ring.size() < 3) {
        return;
    }
    const std::array<float, 9> basis = MakeStyleBasis();
    // Must be taken before the points are pushed, as it is the index of this ring's first vertex.
    // After one square it is 4.
    const auto first = static_cast<std::uint32_t>(mPositions.size() / 3);
    for (const Geojson::Point2& point : ring) {
        for (int c = 0; c < 3; ++c) {
            // The first three basis values are the direction of the map's x axis and the next
            // three that of y.
            mPositions.push_back(point.x * basis[c] + point.y * basis[3 + c]);
        }
    }
    // A ring of n corners gives n - 2 triangles that share its first corner: a square starting at
    // 4 gives 4, 5, 6 and 4, 6, 7.
    for (std::uint32_t i = 1; i + 1 < ring.size(); ++i) {
        mIndices.insert(mIndices.end(), {first, first + i, first + i + 1});
    }
    ++mPending;
    ++mAdded;
}

int FanMeshSource::emitAll() {
    // Without this check an empty batch would write a mesh with no vertices and bounds still at
    // their starting extremes.
    if (mPending == 0) {
        return -1;
    }
    std::vector<float> min(3, std::numeric_limits<float>::max());
    // lowest() is the most negative float; min() would be the smallest positive one and give a
    // wrong maximum for negative coordinates.
    std::vector<float> max(3, std::numeric_limits<float>::lowest());
    for (std::size_t i = 0; i < mPositions.size(); ++i) {
        min[i % 3] = std::min(min[i % 3], mPositions[i]);
        max[i % 3] = std::max(max[i % 3], mPositions[i]);
    }
    const auto vertexCount = static_cast<int>(mPositions.size() / 3);

    BufferView positionView = mModifier.append(reinterpret_cast<const char*>(mPositions.data()),
                                               static_cast<int>(mPositions.size() * sizeof(float)));
    positionView.json()["target"] = 34962;
    // Three floats of four bytes each. The index view below gets no stride, since glTF allows one
    // only for vertex attributes.
    positionView.json()["byteStride"] = 12;
    const int positionViewIndex = mModifier.Append(positionView);
    BufferView indexView =
            mModifier.append(reinterpret_cast<const char*>(mIndices.data()),
                             static_cast<int>(mIndices.size() * sizeof(std::uint32_t)));
    indexView.json()["target"] = 34963;
    const int indexViewIndex = mModifier.Append(indexView);

    Accessor positions;
    Accessor::AccessorBuilder()
            .setBufferView(positionViewIndex)
            .setComponentType(5126)
            .setCount(vertexCount)
            .setType(AccessorType::VEC3)
            .setMax(max)
            .setMin(min)
            .build(positions);
    const int positionAccessor = mModifier.Append(positions);
    Accessor indices;
    Accessor::AccessorBuilder()
            .setBufferView(indexViewIndex)
            .setComponentType(5125)
            .setCount(static_cast<int>(mIndices.size()))
            .setType(AccessorType::SCALAR)
            .build(indices);
    const int indexAccessor = mModifier.Append(indices);

    MaterialPbrMetallicRoughness pbr;
    MaterialPbrMetallicRoughness::MaterialPbrMetallicRoughnessBuilder()
            .setBaseColorFactor({mColour[0], mColour[1], mColour[2], mColour[3]})
            .setMetallicFactor(GetConverterConfig().pbrMetallic)
            .setRoughnessFactor(GetConverterConfig().pbrRoughness)
            .build(pbr);
    // Blending is chosen for an alpha below 1 because glTF ignores alpha in opaque mode. Both
    // sides are drawn, as the winding of a fan follows its ring and could otherwise leave it
    // culled.
    Material material;
    Material::MaterialBuilder()
            .setPbrMetallicRoughness(std::move(pbr))
            .setAlphaMode(mColour[3] < 1.0f ? AlphaMode::BLEND : AlphaMode::OPAQUE)
            .setDoubleSided(true)
            .build(material);
    if (GetConverterConfig().unlit) {
        // An empty object is enough: the presence of the extension is what makes the material
        // unlit.
        material.json()["extensions"]["KHR_materials_unlit"] = Json::object();
    }
    const int materialIndex = mModifier.Append(material);

    MeshAttributes attributes;
    MeshAttributes::MeshAttributesBuilder().setPosition(positionAccessor).build(attributes);
    std::vector<MeshPrimitive> primitives(1);
    MeshPrimitive::MeshPrimitiveBuilder()
            .setAttributes(std::move(attributes))
            .setIndices(indexAccessor)
            .setMaterial(materialIndex)
            .setMode(4)
            .build(primitives[0]);
    Mesh mesh;
    Mesh::MeshBuilder().setPrimitives(std::move(primitives)).build(mesh);

    // Emptying both arrays together makes the next batch number its vertices from 0 again. mAdded
    // is left alone and keeps the total over all batches.
    mPositions.clear();
    mIndices.clear();
    mPending = 0;
    return mModifier.Append(mesh);
}

int FanMeshSource::emit(const Geojson::Polygon& polygon, const std::string& name) {
    // Polygons still pending from earlier add calls go into the same mesh and come under this
    // name. If nothing is pending and this polygon is rejected, the result is -1 and no name is
    // set.
    add(polygon);
    const int mesh = emitAll();
    if (mesh >= 0) {
        mModifier.getMesh(static_cast<std::uint32_t>(mesh))["name"] = name + "_mesh";
    }
    return mesh;
}

LayerMeshSourceFactory FanLayers(std::vector<std::int32_t> styled) {
    // The list is captured by value, so the factory stays usable after this function has returned.
    return [styled](GltfDocument& document, const Geojson::Document&, std::int32_t layer,
                    bool) -> std::unique_ptr<LayerMeshSource> {
        if (std::find(styled.begin(), styled.end(), layer) == styled.end()) {
            return nullptr;
        }
        // Colours repeat after five layers. Layer 7 has remainder 2, so red is 0.2 + 0.15 * 2 =
        // 0.5 and blue 0.5.
        const float shade = 0.2f + 0.15f * static_cast<float>(layer % 5);
        return std::make_unique<FanMeshSource>(
                GltfModifier(document), std::array<float, 4>{shade, 0.5f, 1.0f - shade, 1.0f});
    };
}

} // namespace g2g::test
