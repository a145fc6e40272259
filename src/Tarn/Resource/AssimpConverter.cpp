#include "Tarn/Resource/AssimpConverter.h"

#include "Tarn/Resource/AssimpLoadState.h"
#include "Tarn/Resource/AssimpMaterialKey.h"
#include "Tarn/Resource/AssimpNodeWalk.h"
#include "Tarn/Core/BoundsAccumulator.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Resource/DxfHeaderExtents.h"
#include "Tarn/Resource/IndexBufferDescriptor.h"
#include "Tarn/Resource/ModelAsset.h"
#include "Tarn/Resource/VertexBufferDescriptor.h"

#include <assimp/scene.h>
#include <filament/Engine.h>
#include <filament/MaterialInstance.h>
#include <filament/TransformManager.h>
#include <math/half.h>
#include <math/mat3.h>
#include <math/mat4.h>
#include <math/quat.h>
#include <utils/EntityManager.h>
#include <utils/Path.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace Tarn {

namespace {

using filament::math::double3;
using filament::math::double4;
using filament::math::float3;
using filament::math::mat3f;
using filament::math::mat4;
using filament::math::mat4f;
using filament::math::quatf;
using filament::math::short4;
using filament::math::ushort2;

// Assimp keeps row-major matrices; the engine's are column-major.
mat4 toMat4(const aiMatrix4x4& m) {
    return mat4(m.a1, m.b1, m.c1, m.d1, m.a2, m.b2, m.c2, m.d2, m.a3, m.b3, m.c3, m.d3, m.a4, m.b4,
                m.c4, m.d4);
}

aiMatrix4x4 toAiMatrix(const mat4& m) {
    return aiMatrix4x4(float(m[0][0]), float(m[1][0]), float(m[2][0]), float(m[3][0]),
                       float(m[0][1]), float(m[1][1]), float(m[2][1]), float(m[3][1]),
                       float(m[0][2]), float(m[1][2]), float(m[2][2]), float(m[3][2]),
                       float(m[0][3]), float(m[1][3]), float(m[2][3]), float(m[3][3]));
}

// Walks the tree with each node's accumulated matrix (the parent's times the node's own).
template <typename F> void forEachNodeAccumulated(aiNode* root, const mat4& start, F&& visit) {
    std::vector<std::pair<aiNode*, mat4>> stack{{root, start}};
    while (!stack.empty()) {
        auto [node, parent] = stack.back();
        stack.pop_back();
        const mat4 accumulated = parent * toMat4(node->mTransformation);
        visit(*node, accumulated);
        for (unsigned i = node->mNumChildren; i-- > 0;) {
            stack.emplace_back(node->mChildren[i], accumulated);
        }
    }
}

void widen(double3& lo, double3& hi, const double3& p) {
    lo = min(lo, p);
    hi = max(hi, p);
}

std::int16_t toSnorm16(float v) {
    return std::int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

ushort2 encodeUV(const aiVector3D* set, unsigned i, bool normalized) {
    const float u = set ? float(set[i].x) : 0.0f;
    const float v = set ? float(set[i].y) : 0.0f;
    if (normalized) {
        return ushort2(std::uint16_t(toSnorm16(u)), std::uint16_t(toSnorm16(v)));
    }
    return ushort2(getBits(filament::math::half(u)), getBits(filament::math::half(v)));
}

// The tangent frame of one vertex as a quaternion in int16. Without tangents the bitangent is
// the normal crossed with X, or with Y for normals along X, where that cross product vanishes.
short4 encodeTangentFrame(const aiMesh& mesh, unsigned i) {
    quatf q(1.0f, 0.0f, 0.0f, 0.0f); // w, x, y, z: the identity frame
    if (mesh.HasNormals()) {
        const float3 n(mesh.mNormals[i].x, mesh.mNormals[i].y, mesh.mNormals[i].z);
        float3 t;
        float3 b;
        if (mesh.HasTangentsAndBitangents()) {
            t = float3(mesh.mTangents[i].x, mesh.mTangents[i].y, mesh.mTangents[i].z);
            b = float3(mesh.mBitangents[i].x, mesh.mBitangents[i].y, mesh.mBitangents[i].z);
        } else {
            float3 c = cross(n, float3(1.0f, 0.0f, 0.0f));
            if (dot(c, c) < 1e-12f) c = cross(n, float3(0.0f, 1.0f, 0.0f));
            b = normalize(c);
            t = normalize(cross(n, b));
        }
        const quatf packed = mat3f::packTangentFrame(mat3f(t, b, n), sizeof(std::int16_t));
        // Degenerate normals or tangents from the importer give no frame at all.
        if (std::isfinite(packed.x) && std::isfinite(packed.y) && std::isfinite(packed.z) &&
            std::isfinite(packed.w)) {
            q = packed;
        }
    }
    return short4(toSnorm16(q.x), toSnorm16(q.y), toSnorm16(q.z), toSnorm16(q.w));
}

std::uint8_t primitiveTypeOf(unsigned indicesPerFace) {
    switch (indicesPerFace) {
    case 1: return 0;  // POINTS
    case 2: return 1;  // LINES
    default: return 4; // TRIANGLES
    }
}

float roundToFloat(double v) { return float(v); }

Box boxOf(const double3& lo, const double3& hi) {
    const double3 l(roundToFloat(lo.x), roundToFloat(lo.y), roundToFloat(lo.z));
    const double3 h(roundToFloat(hi.x), roundToFloat(hi.y), roundToFloat(hi.z));
    return Box{(l + h) / 2.0, (h - l) / 2.0};
}

bool readDxfExtents(const AssimpLoadRequest& request, double3& lo, double3& hi) {
    if (!request.path.empty()) {
        std::ifstream in(request.path, std::ios::binary);
        return in && readDxfHeaderExtents(in, lo, hi);
    }
    if (!request.data || request.size == 0) return false;
    // The header sits at the start; 64 lines never need more than this.
    const std::size_t head = std::min<std::size_t>(request.size, 1u << 20);
    std::istringstream in(std::string(static_cast<const char*>(request.data), head));
    return readDxfHeaderExtents(in, lo, hi);
}

} // namespace

// ---- the steps of one conversion ---------------------------------------------------------------
// The first, the import, is AssimpConverter::importScene (AssimpConverterImport.cpp), which the
// import's own process runs alone.

namespace {

// The texture-coordinate ranges of the two sets decide their encodings.
void chooseUVEncodings(const aiScene& scene, AssimpLoadState& state) {
    for (unsigned set = 0; set < 2; ++set) {
        double lo[2] = {DBL_MAX, DBL_MAX};
        double hi[2] = {-DBL_MAX, -DBL_MAX};
        forEachAssimpNode(scene.mRootNode, [&](aiNode& node) {
            for (unsigned m = 0; m < node.mNumMeshes; ++m) {
                const aiMesh* mesh = scene.mMeshes[node.mMeshes[m]];
                if (!mesh->HasTextureCoords(set)) continue;
                for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
                    const aiVector3D& uv = mesh->mTextureCoords[set][v];
                    lo[0] = std::min(lo[0], double(uv.x));
                    lo[1] = std::min(lo[1], double(uv.y));
                    hi[0] = std::max(hi[0], double(uv.x));
                    hi[1] = std::max(hi[1], double(uv.y));
                }
            }
        });
        // A model without the set has no values in range and stores it as half floats.
        auto inRange = [](double v) { return v >= -1.0 && v <= 1.0; };
        const bool fits = inRange(lo[0]) && inRange(lo[1]) && inRange(hi[0]) && inRange(hi[1]);
        (set == 0 ? state.uv0Normalized : state.uv1Normalized) = fits;
    }
}

// The one vertex and one index buffer of the whole model, and the arrays they are filled
// through. The buffers are the conversion's until they are handed to the asset.
struct ModelStorage {
    VertexBufferDescriptor* vertices = nullptr;
    IndexBufferDescriptorImpl* indices = nullptr;
    DescriptorArray<float3>* positions = nullptr;
    DescriptorArray<short4>* tangents = nullptr;
    DescriptorArray<ushort2>* uv0 = nullptr;
    DescriptorArray<ushort2>* uv1 = nullptr;
    DescriptorArray<std::uint32_t>* indexArray = nullptr;
};

// Storage for everything, reserved once.
ModelStorage reserveStorage(const AssimpConverter::StoredCounts& counts,
                            const AssimpLoadState& state) {
    ModelStorage storage;
    storage.vertices = createVertexBufferDescriptor(state.uv0Normalized, state.uv1Normalized);
    storage.indices = new IndexBufferDescriptorImpl();
    const auto vertexCapacity = std::uint32_t(counts.vertices);
    for (std::uint8_t attribute : {VertexAttributes::POSITION, VertexAttributes::TANGENTS,
                                   VertexAttributes::UV0, VertexAttributes::UV1}) {
        storage.vertices->reserve(attribute, vertexCapacity);
    }
    storage.indices->reserve(std::uint32_t(counts.indices));
    storage.positions = storage.vertices->getArray(VertexAttribute<0>{});
    storage.tangents = storage.vertices->getArray(VertexAttribute<1>{});
    storage.uv0 = storage.vertices->getArray(VertexAttribute<3>{});
    storage.uv1 = storage.vertices->getArray(VertexAttribute<4>{});
    storage.indexArray = storage.indices->getArray();
    return storage;
}

// The corners of the model's box, empty (lo above hi) before anything widens it.
struct ModelBounds {
    double3 lo = double3(DBL_MAX);
    double3 hi = double3(-DBL_MAX);
};

// The model's box: the DXF header's extents, else every vertex in model space.
ModelBounds measureModel(const aiScene& scene, const AssimpLoadRequest& request, bool dxf) {
    ModelBounds bounds;
    if (dxf && readDxfExtents(request, bounds.lo, bounds.hi)) return bounds;
    forEachNodeAccumulated(scene.mRootNode, mat4(), [&](aiNode& node, const mat4& world) {
        for (unsigned m = 0; m < node.mNumMeshes; ++m) {
            const aiMesh* mesh = scene.mMeshes[node.mMeshes[m]];
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
                const aiVector3D& p = mesh->mVertices[v];
                const double4 q = world * double4(p.x, p.y, p.z, 1.0);
                widen(bounds.lo, bounds.hi, q.xyz / q.w);
            }
        }
    });
    return bounds;
}

// Each node's accumulated matrix, to be baked into the positions its meshes give.
using BakedMatrices = tsl::robin_map<const aiNode*, mat4>;

// Re-bases the model: centred on its origin when asked, DXF drawings scaled from millimetres to
// metres and turned from their Z-up into Y-up, then moved back unless kept at the origin. Each
// node's accumulated matrix is baked into the positions its meshes give when they are stored (a
// mesh shared by several nodes is stored once per node, each time with that node's matrix; the
// importer's meshes stay untouched) and the box follows. Nothing is baked when nothing moves.
//
// Which way a model stands depends on its format alone, never on where its box lies: a DXF
// drawing is always turned, an OBJ (Y-up, as glTF) never, and the other formats come from their
// importers upright already.
BakedMatrices rebaseModel(aiScene& scene, const AssimpLoadRequest& request, bool dxf,
                          ModelBounds& bounds) {
    const double3 scale = dxf ? double3(0.001) : double3(1.0);
    const double3 centre = request.recentre ? (bounds.lo + bounds.hi) / 2.0 : double3(0.0);
    BakedMatrices baked(16);
    if (centre == double3(0.0) && scale == double3(1.0) && !dxf) return baked;
    const mat4 m = mat4::scaling(scale) * mat4::translation(-centre);
    forEachNodeAccumulated(scene.mRootNode, m, [&](aiNode& node, const mat4& world) {
        baked.insert_or_assign(&node, world);
        node.mTransformation = aiMatrix4x4();
    });
    const double3 lo = (m * double4(bounds.lo, 1.0)).xyz;
    const double3 hi = (m * double4(bounds.hi, 1.0)).xyz;
    const double3 offset = request.keepAtOrigin ? double3(0.0) : centre * scale;
    // -90 degrees about X: (x, y, z) -> (x, z, -y), Z-up into Y-up.
    const mat4 r = dxf ? mat4(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1) : mat4();
    const double3 a = (r * double4(lo + offset, 1.0)).xyz;
    const double3 b = (r * double4(hi + offset, 1.0)).xyz;
    bounds.lo = min(a, b);
    bounds.hi = max(a, b);
    scene.mRootNode->mTransformation = toAiMatrix(r * mat4::translation(offset));
    return baked;
}

// A vertex of a node's mesh where the model stores it: through the node's baked matrix when it
// has one.
double3 storedPosition(const mat4* bake, const aiVector3D& p) {
    return bake ? (*bake * double4(p.x, p.y, p.z, 1.0)).xyz : double3(p.x, p.y, p.z);
}

// Makes the model's entities from the re-based scene, storing each node's meshes as it comes to
// them.
struct EntityBuilder {
    AssimpConverter& converter;
    const aiScene& scene;
    AssimpLoadState& state;
    ModelAsset& asset;
    const ModelStorage& storage;
    const BakedMatrices& baked;

    // Entities, last child first, each under its parent's entity.
    void makeEntities(utils::Entity root, std::size_t nodeCount, filament::TransformManager& tm,
                      utils::EntityManager& em) {
        asset.renderableRecords.reserve(nodeCount);
        asset.renderables.reserve(nodeCount);
        asset.entities.reserve(nodeCount);
        std::vector<std::pair<aiNode*, utils::Entity>> stack{{scene.mRootNode, root}};
        while (!stack.empty()) {
            auto [node, parent] = stack.back();
            stack.pop_back();
            const utils::Entity entity = em.create();
            const mat4f local = mat4f(toMat4(node->mTransformation));
            const auto bakedIt = baked.find(node);
            const mat4* bake = bakedIt != baked.end() ? &bakedIt->second : nullptr;
            if (node->mNumMeshes > 0) {
                makeRenderable(*node, entity, bake);
            } else {
                asset.entities.push_back(entity);
            }
            tm.create(entity, tm.getInstance(parent), local);
            for (unsigned i = 0; i < node->mNumChildren; ++i) {
                stack.emplace_back(node->mChildren[i], entity);
            }
        }
    }

    // A node with meshes: a renderable with the box of its stored vertices.
    void makeRenderable(const aiNode& node, utils::Entity entity, const mat4* bake) {
        BoundsAccumulator bounds;
        for (unsigned m = 0; m < node.mNumMeshes; ++m) {
            const aiMesh* mesh = scene.mMeshes[node.mMeshes[m]];
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
                const double3 p = storedPosition(bake, mesh->mVertices[v]);
                bounds.extend(&p.x, 1);
            }
        }
        ModelAsset::RenderableRecord record;
        record.entity = std::uint32_t(asset.entities.size());
        record.box = boxOf(double3(bounds.box[0], bounds.box[1], bounds.box[2]),
                           double3(bounds.box[3], bounds.box[4], bounds.box[5]));
        asset.renderables.push_back(entity);
        asset.entities.push_back(entity);
        for (unsigned m = 0; m < node.mNumMeshes; ++m) {
            storeMesh(*scene.mMeshes[node.mMeshes[m]], bake, record);
        }
        asset.renderableRecords.push_back(std::move(record));
    }

    // One mesh of the node: its vertices, its material and its primitives.
    void storeMesh(const aiMesh& mesh, const mat4* bake, ModelAsset::RenderableRecord& record) {
        if (mesh.mNumVertices == 0 || mesh.mNumFaces == 0) return;
        const std::uint32_t base = storeVertices(mesh, bake);
        const std::uint32_t materialIndex = materialIndexOf(mesh);
        storePrimitives(mesh, base, materialIndex, record);
    }

    // The mesh's vertices, encoded; answers the index of the first.
    std::uint32_t storeVertices(const aiMesh& mesh, const mat4* bake) {
        DescriptorArray<float3>& positions = *storage.positions;
        DescriptorArray<short4>& tangents = *storage.tangents;
        DescriptorArray<ushort2>& uv0 = *storage.uv0;
        DescriptorArray<ushort2>& uv1 = *storage.uv1;
        const std::uint32_t base = positions.count;
        const aiVector3D* set0 = mesh.HasTextureCoords(0) ? mesh.mTextureCoords[0] : nullptr;
        const aiVector3D* set1 = mesh.HasTextureCoords(1) ? mesh.mTextureCoords[1] : nullptr;
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            positions.data[positions.count++] = float3(storedPosition(bake, mesh.mVertices[v]));
            uv0.data[uv0.count++] = encodeUV(set0, v, state.uv0Normalized);
            uv1.data[uv1.count++] = encodeUV(set1, v, state.uv1Normalized);
            tangents.data[tangents.count++] = encodeTangentFrame(mesh, v);
        }
        return base;
    }

    // The asset's index of the mesh's material instance, made on first use (0 for a mesh whose
    // material the scene lacks).
    std::uint32_t materialIndexOf(const aiMesh& mesh) {
        if (mesh.mMaterialIndex >= scene.mNumMaterials) return 0;
        filament::MaterialInstance* instance =
                converter.getMaterialInstance(scene, *scene.mMaterials[mesh.mMaterialIndex], state);
        auto& list = asset.materialInstances;
        auto found = std::find(list.begin(), list.end(), instance);
        if (found == list.end()) {
            list.push_back(instance);
            found = list.end() - 1;
        }
        return std::uint32_t(found - list.begin());
    }

    // One primitive per run of faces with the same number of indices.
    void storePrimitives(const aiMesh& mesh, std::uint32_t base, std::uint32_t materialIndex,
                         ModelAsset::RenderableRecord& record) {
        DescriptorArray<std::uint32_t>& indexArray = *storage.indexArray;
        unsigned f = 0;
        while (f < mesh.mNumFaces) {
            const unsigned size = mesh.mFaces[f].mNumIndices;
            const std::uint32_t first = indexArray.count;
            for (; f < mesh.mNumFaces && mesh.mFaces[f].mNumIndices == size; ++f) {
                const aiFace& face = mesh.mFaces[f];
                for (unsigned k = 0; k < face.mNumIndices; ++k) {
                    indexArray.data[indexArray.count++] = base + face.mIndices[k];
                }
            }
            ModelAsset::Primitive primitive;
            primitive.materialInstance = materialIndex;
            primitive.indexOffset = first;
            primitive.indexCount = indexArray.count - first;
            primitive.type = primitiveTypeOf(size);
            record.primitives.push_back(std::uint32_t(asset.primitives.size()));
            asset.primitives.push_back(primitive);
        }
    }
};

// One vertex and one index buffer, then the renderables over their ranges; a model that stored
// nothing drops its storage.
void handOverStorage(ModelAsset& asset, const ModelStorage& storage) {
    if (storage.positions->count > 0 && storage.indexArray->count > 0) {
        if (asset.addBuffers(storage.vertices, storage.indices)) asset.buildRenderables();
    } else {
        delete storage.vertices;
        delete storage.indices;
    }
}

} // namespace

AssimpConverter::AssimpConverter(Context& context)
    : mContext(context), mEngine(context.getEngine()),
      mAsset(std::make_unique<ModelAsset>(context)) {
    ensureAssimpDefaultMaterial(context);
}

AssimpConverter::~AssimpConverter() = default;

bool AssimpConverter::loadFile(const std::string& path) {
    AssimpLoadRequest request;
    request.path = path;
    return convert(request);
}

bool AssimpConverter::loadMemory(const void* data, std::size_t size,
                                 const std::string& formatHint) {
    AssimpLoadRequest request;
    request.data = data;
    request.size = size;
    request.formatHint = formatHint;
    return convert(request);
}

filament::MaterialInstance* AssimpConverter::getMaterialInstance(const aiScene& scene,
                                                                 const aiMaterial& material,
                                                                 AssimpLoadState& state) {
    const auto it = state.materials.find(&material);
    if (it != state.materials.end()) return it->second;
    return state.generatedMaterials ? createPbrMaterialInstance(scene, material, state)
                                    : createDefaultMaterialInstance(material, state);
}

// The first step of convert(), and the whole of the import check's child: the model imported with
// the registered importers only; a DXF drawing with SOLID entities is imported from its text with
// them written as faces. No scene when Assimp makes none. DXF drawings are turned back to Z-up
// and FBX models upright here, where the scene still carries the FBX header's axes.
bool AssimpConverter::convert(const AssimpLoadRequest& request) {
    if (!mAsset) return false;
    if (request.path.empty() && (!request.data || request.size == 0)) return false;
    return convertScene(request, importScene(request));
}

bool AssimpConverter::convertScene(const AssimpLoadRequest& request, ImportedScene imported) {
    if (!mAsset) return false;
    const bool dxf = request.formatHint == "dxf";
    std::unique_ptr<aiScene>& scene = imported.scene;
    if (!scene || !scene->mRootNode) return false;

    ModelAsset& asset = *mAsset;
    AssimpLoadState state;
    state.generatedMaterials = imported.generatedMaterials;
    state.forceUnlit = request.forceUnlit;
    state.asset = &asset;
    if (!request.path.empty()) state.modelFolder = utils::Path(request.path).getParent().getPath();

    filament::TransformManager& tm = mEngine->getTransformManager();
    utils::EntityManager& em = utils::EntityManager::get();

    // The model's root entity.
    const utils::Entity root = em.create();
    tm.create(root);

    // Indices are 32-bit: a model beyond that is refused rather than cut short.
    const StoredCounts counts = storedCounts(*scene);
    if (counts.vertices > UINT32_MAX || counts.indices > UINT32_MAX) {
        tm.destroy(root);
        em.destroy(root);
        return false;
    }

    chooseUVEncodings(*scene, state);
    const ModelStorage storage = reserveStorage(counts, state);
    ModelBounds bounds = measureModel(*scene, request, dxf);
    const BakedMatrices baked = rebaseModel(*scene, request, dxf, bounds);
    EntityBuilder entities{*this, *scene, state, asset, storage, baked};
    entities.makeEntities(root, counts.nodes, tm, em);
    // The model's box.
    asset.boundingBox = bounds.lo.x <= bounds.hi.x ? boxOf(bounds.lo, bounds.hi) : Box{};

    // The importer's scene is no longer needed.
    scene.reset();

    handOverStorage(asset, storage);
    asset.root = root;
    return true;
}

} // namespace Tarn
