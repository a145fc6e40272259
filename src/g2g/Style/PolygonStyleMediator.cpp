/*
 * Writes the output of a polygon style into the glTF document, translating the style's own list
 * positions into document indices. One emission runs in a fixed order, because each step reads
 * what the one before it left behind: materials set the material base, buffers yield view indices,
 * accessors refer to those views, and the mesh refers to accessors and materials. A part that was
 * not written keeps its slot with the index -1, so a position in the style's lists stays valid as
 * a position here.
 */
#include "g2g/Style/PolygonStyleMediator.h"

#include <string>

#include "g2g/GltfComponent/Accessor.h"
#include "g2g/GltfComponent/BufferViewJson.h"
#include "g2g/GltfComponent/Material.h"
#include "g2g/GltfComponent/Mesh.h"

namespace g2g::Style {

using namespace GltfComponent;

PolygonStyleMediator::PolygonStyleMediator(GltfModifier document,
                                           std::unique_ptr<PolygonStyle> style)
    : mDocument(document), mStyle(std::move(style)) {}

PolygonStyleMediator::~PolygonStyleMediator() = default;

int PolygonStyleMediator::emit(const Geojson::Polygon& polygon, const std::string& name) {
    if (!mStyle) {
        return -1;
    }
    reset(name);
    // The base starts at -1 and reset leaves it alone, so later polygons reuse the materials of
    // the first call, which also carry the first call's name. They are written before the buffers
    // are built, so they remain in the document even if this polygon yields no mesh.
    if (mMaterialBase < 0) {
        emitMaterials();
    }
    std::vector<BufferRecord> records = mStyle->buildBuffers(polygon);
    emitBuffers(records);
    emitAccessors();
    emitMesh();
    return mMeshIndex;
}

// Drops the indices of the previous emission. Without this the new entries would be appended
// behind the old ones, and position 0 of the style's list would still lead to the earlier
// polygon's view.
void PolygonStyleMediator::reset(const std::string& name) {
    mMeshIndex = -1;
    mBufferViews.clear();
    mBufferCounts.clear();
    mBufferBounds.clear();
    mAccessorIndices.clear();
    mName = name;
}

void PolygonStyleMediator::emitMaterials() {
    // Taken before anything is appended, so that material k of the style ends up at base + k. With
    // 3 materials already in the document, the style's material 1 becomes 4.
    mMaterialBase = mDocument.getMaterialCount();
    for (const MaterialRecord& record : mStyle->materials()) {
        const auto& c = record.baseColorFactor;
        MaterialPbrMetallicRoughness pbr;
        MaterialPbrMetallicRoughness::MaterialPbrMetallicRoughnessBuilder()
                .setBaseColorFactor({c[0], c[1], c[2], c[3]})
                .setMetallicFactor(record.metallicFactor)
                .setRoughnessFactor(record.roughnessFactor)
                .build(pbr);
        Material material;
        Material::MaterialBuilder()
                .setPbrMetallicRoughness(std::move(pbr))
                .setAlphaMode(AlphaMode::OPAQUE)
                .setDoubleSided(record.doubleSided)
                .build(material);
        if (record.unlit) {
            // A file that uses an extension must list it.
            material.json()["extensions"]["KHR_materials_unlit"] = Json::object();
            mDocument.addUnlitExtension();
        }
        if (!mName.empty()) {
            material.json()["name"] = mName + "_material";
        }
        mDocument.Append(material);
    }
}

void PolygonStyleMediator::emitBuffers(std::vector<BufferRecord>& records) {
    for (BufferRecord& record : records) {
        // A new view gets the current number of views as its index, so the count is read before
        // the append below. An empty record gets -1, as glTF does not allow a view of zero bytes.
        const int view = record.count == 0 ? -1 : mDocument.getBufferViewCount();
        // All three lists grow for skipped records too, which keeps them parallel to the style's
        // buffer list.
        mBufferViews.push_back(view);
        mBufferCounts.push_back(record.count);
        mBufferBounds.push_back(std::move(record.bounds));
        if (view == -1) {
            continue;
        }
        // Widened before multiplying, since count times stride could overflow 32 bits. The check
        // that follows also makes the later narrowing to int valid and prevents reading past the
        // end of the data. A failure throws with the earlier records already written.
        const std::int64_t size = static_cast<std::int64_t>(record.count) * record.byteStride;
        if (size > GltfModifier::kMaxBufferBytes ||
            size > static_cast<std::int64_t>(record.data.size())) {
            throw GltfModifierFailure("PolygonStyleMediator::emitBuffers(): a buffer of " +
                                      std::to_string(size) + " bytes cannot be written");
        }
        BufferView bufferView = mDocument.append(reinterpret_cast<const char*>(record.data.data()),
                                                 static_cast<int>(size));
        BufferViewJson json(bufferView.json());
        json.setTarget(record.target);
        // glTF permits a stride only on views that hold vertex attributes, so index views go
        // without one.
        if (record.target == 34962) {
            json.setByteStride(record.byteStride);
        }
        bufferView.json()["name"] = mName + "_material";
        mDocument.Append(bufferView);
    }
}

void PolygonStyleMediator::emitAccessors() {
    for (const AccessorRecord& record : mStyle->accessors()) {
        const auto b = static_cast<std::size_t>(record.buffer);
        // The -1 keeps later accessors at their positions in the style's list, which the
        // primitives refer to. The buffer number is not checked, so it must lie within the list
        // that buildBuffers returned.
        if (mBufferViews[b] == -1) {
            mAccessorIndices.push_back(-1);
            continue;
        }
        mAccessorIndices.push_back(mDocument.getAccessorCount());
        Accessor::AccessorBuilder builder;
        builder.setBufferView(mBufferViews[b])
                .setComponentType(record.componentType)
                .setCount(mBufferCounts[b])
                .setType(static_cast<AccessorType>(record.type))
                .setByteOffset(0)
                .setNormalized(record.normalized);
        // An empty range, as for indices and colours, writes no min and max; glTF requires them
        // for positions. Bounds {0, 5, 1, 6, 2, 7} with the range 0 to 3 give min {0, 1, 2} and
        // max {5, 6, 7}.
        if (record.boundsFirst < record.boundsEnd) {
            const std::vector<float>& bounds = mBufferBounds[b];
            std::vector<float> min;
            std::vector<float> max;
            for (std::int32_t c = record.boundsFirst; c < record.boundsEnd; ++c) {
                min.push_back(bounds[static_cast<std::size_t>(2 * c)]);
                max.push_back(bounds[static_cast<std::size_t>(2 * c + 1)]);
            }
            builder.setMin(min).setMax(max);
        }
        Accessor accessor;
        builder.build(accessor);
        accessor.json()["name"] = mName + "_accessor";
        mDocument.Append(accessor);
    }
}

// Also false for a position outside the list, so it can be asked before any emission and with the
// -1 that stands for no colour.
bool PolygonStyleMediator::accessorEmitted(std::int32_t accessor) const {
    return accessor >= 0 && static_cast<std::size_t>(accessor) < mAccessorIndices.size() &&
           mAccessorIndices[static_cast<std::size_t>(accessor)] != -1;
}

bool PolygonStyleMediator::bufferEmitted(std::int32_t buffer) const {
    return buffer >= 0 && static_cast<std::size_t>(buffer) < mBufferViews.size() &&
           mBufferViews[static_cast<std::size_t>(buffer)] != -1;
}

bool PolygonStyleMediator::primitiveUsable(const PrimitiveRecord& primitive) const {
    return accessorEmitted(primitive.position) && accessorEmitted(primitive.indices) &&
           (primitive.color == -1 || accessorEmitted(primitive.color));
}

void PolygonStyleMediator::emitMesh() {
    std::vector<MeshPrimitive> primitives;
    for (const PrimitiveRecord& record : mStyle->primitives()) {
        // Dropping a primitive here means that the lookups below need no checks of their own and
        // that no -1 reaches the document. A style with an empty floor, for example, still gets a
        // mesh from its other primitives.
        if (!primitiveUsable(record)) {
            continue;
        }
        const auto accessor = [this](std::int32_t i) {
            return mAccessorIndices[static_cast<std::size_t>(i)];
        };
        MeshAttributes attributes;
        MeshAttributes::MeshAttributesBuilder attributesBuilder;
        attributesBuilder.setPosition(accessor(record.position));
        if (record.color != -1) {
            attributesBuilder.setColor(0, accessor(record.color));
        }
        attributesBuilder.build(attributes);
        MeshPrimitive primitive;
        MeshPrimitive::MeshPrimitiveBuilder()
                .setAttributes(std::move(attributes))
                .setIndices(accessor(record.indices))
                .setMaterial(mMaterialBase + record.material)
                .setMode(record.mode)
                .build(primitive);
        primitives.push_back(std::move(primitive));
    }
    // glTF requires at least one primitive in a mesh. The mesh index is still -1 from reset, and
    // that is what the caller receives.
    if (primitives.empty()) {
        return;
    }
    mMeshIndex = mDocument.getMeshCount();
    Mesh mesh;
    Mesh::MeshBuilder().setPrimitives(std::move(primitives)).build(mesh);
    mesh.json()["name"] = mName + "_mesh";
    mDocument.Append(mesh);
}

} // namespace g2g::Style
