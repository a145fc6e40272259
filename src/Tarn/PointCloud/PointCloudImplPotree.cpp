/*
 * Streams a Potree octree and draws the nodes that matter most to the current view. load() reads
 * the metadata and makes the root; each update() walks down from the root by projected size,
 * starts node loads and uploads, retires buffers long unseen, writes the table of visible nodes to
 * a texture and rebuilds the renderable if its contents changed. Octree, loader, vertex buffers
 * and index buffer sit in a Shared used by the loading instance and its clones, while entity,
 * texture and traversal state belong to each instance. Shared must be in place before
 * createIndexBuffer() and setUpInstance() run.
 */
#include "Tarn/PointCloud/PointCloudImplPotree.h"

#include "Embedded/MaterialPointSpritePotree.h"
#include "Tarn/Canvas/CanvasUploader.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/Frustum.h"
#include "Tarn/PointCloud/Metadata.h"
#include "Tarn/PointCloud/NodeLoadJob.h"
#include "Tarn/PointCloud/NodeLoader.h"
#include "Tarn/PointCloud/PointCloud.h"
#include "Tarn/PointCloud/PotreeContainer.h"
#include "Tarn/PointCloud/PotreeOctree.h"
#include "Tarn/Scene/SceneVisitor.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <queue>
#include <string>
#include <unordered_map>

namespace Tarn {

using namespace filament::math;

namespace {

// The number of update() calls for which an unvisited node keeps its vertex buffer. The counters
// are shared, so the updates of each clone run them down too.
constexpr std::int32_t KEEP_ALIVE = 120;

// Pairs with the std::malloc of the buffers handed to the engine, which calls this once it has
// read them.
void FreePotreeBuffer(void* buffer, std::size_t, void*) { std::free(buffer); }

// The data that the implementation whose load built it shares with its clones.
struct Shared {
    filament::Engine* engine = nullptr;
    std::unique_ptr<Metadata> metadata;
    std::unique_ptr<PotreeOctree> octree;
    // Declared after the octree and so destroyed before it: the nodes still exist while the loader
    // shuts down.
    std::unique_ptr<NodeLoader> loader;
    filament::IndexBuffer* indexBuffer = nullptr;
    // The nodes whose keep-alive counter runs: only they are counted down each update.
    std::vector<PotreeNode*> alive;

    // Engine objects are not freed by their pointers, so the buffers are destroyed by hand here,
    // while the nodes can still be walked.
    ~Shared() {
        if (engine && octree) {
            for (auto& node : octree->nodes) {
                if (node->vertexBuffer) engine->destroy(node->vertexBuffer);
            }
        }
        if (engine && indexBuffer) engine->destroy(indexBuffer);
    }
};

// Ordering by weight alone makes the standard heap functions put the heaviest node on top.
struct Entry {
    PotreeNode* node;
    float weight;
    bool operator<(const Entry& other) const { return weight < other.weight; }
};

// Each point takes 16 bytes: three floats of position, then four colour bytes that the shader sees
// as 0 to 1. The caller must make sure the node has data, and vertexData must not change or move
// while the upload is pending, as the engine gets its address and not a copy.
filament::VertexBuffer* MakeVertexBuffer(filament::Engine& engine, const PotreeNode& node) {
    using VB = filament::VertexBuffer;
    const std::uint32_t count = std::uint32_t(node.vertexData.size() / 16);
    VB* buffer = VB::Builder()
                         .vertexCount(count)
                         .bufferCount(1)
                         .attribute(filament::VertexAttribute::POSITION, 0,
                                    VB::AttributeType::FLOAT3, 0, 16)
                         .attribute(filament::VertexAttribute::COLOR, 0, VB::AttributeType::UBYTE4,
                                    12, 16)
                         .normalized(filament::VertexAttribute::COLOR)
                         .build(engine);
    // The decoded data outlives the upload: it stays with the node until the octree goes.
    buffer->setBufferAt(engine, 0,
                        VB::BufferDescriptor(node.vertexData.data(), node.vertexData.size()));
    return buffer;
}

} // namespace

struct PointCloudImplPotree::State {
    PointCloudImplPotree* owner = nullptr;
    // The instance whose load built the data, equal to owner unless this is a clone. It is
    // compared, not followed, so it does not have to outlive the clones.
    const PointCloudImplPotree* dataOwner = nullptr;
    std::vector<PointCloudImplPotree*> clones;
    std::shared_ptr<Shared> shared;
    utils::Entity entity;
    filament::Texture* visibleNodeTexture = nullptr;
    std::vector<std::uint32_t> visibleNodeTexels;
    std::vector<Entry> traversalQueue; // a max-heap by weight; keeps its capacity between frames
    std::vector<PotreeNode*> sortedVisibleNodes;
    std::vector<PotreeNode*> visibleNodes;
    std::vector<std::pair<float, PotreeNode*>> drawn;
    // What the renderable was last built from: per primitive the node, its vertex buffer and
    // point count, then the material instance. An unchanged list keeps the renderable.
    std::vector<const void*> builtFrom;
    // This frame's list, swapped with builtFrom when the two differ, so that both keep their
    // capacity.
    std::vector<const void*> drawnNow;
    std::vector<std::uint32_t> levelColors;
    bool ready = false;
};

// Fills one texel per node: the low byte has a bit for each visible child, the next 16 bits the
// distance to the nearest of them in the list. A root at index 0 with children 0 and 3 at indices
// 1 and 2 gets the bits 1 and 8 and the distance 1, which is 0x109. The texels must be zero on
// entry, because bits are only added.
void writeVisibleNodeTexels(const std::vector<PotreeNode*>& sortedNodes,
                            std::vector<std::uint32_t>& texels) {
    // The nodes are sorted by id: a parent listed before its child is found by binary search
    // among the entries before the child.
    const auto byId = [](const PotreeNode* a, std::int32_t id) { return a->id < id; };
    for (std::uint32_t i = 0; i < sortedNodes.size() && i < texels.size(); ++i) {
        const PotreeNode* node = sortedNodes[i];
        if (!node->parent) continue;
        const auto end = sortedNodes.begin() + i;
        // Ids may repeat, so the search finds the first entry with the parent's id and the loop
        // after it steps on to the parent itself.
        auto found = std::lower_bound(sortedNodes.begin(), end, node->parent->id, byId);
        while (found != end && (*found)->id == node->parent->id && *found != node->parent) ++found;
        // A parent that is not listed before its child is passed over, and no texel changes.
        if (found == end || *found != node->parent) continue;
        const std::uint32_t parentIndex = std::uint32_t(found - sortedNodes.begin());
        std::uint32_t& texel = texels[parentIndex];
        texel |= 1u << (node->childIndex & 7);
        // The cap keeps a long distance from spilling into the top byte.
        const std::uint32_t distance = std::min<std::uint32_t>(i - parentIndex, 0xffff);
        // A parent stands before its child, so a real distance is at least 1 and 0 can mean that
        // none is stored yet.
        const std::uint32_t stored = (texel >> 8) & 0xffff;
        if (stored == 0 || stored > distance) texel = (texel & 0xff0000ffu) | (distance << 8);
    }
}

// Spreads the seven stops evenly over the levels and packs each colour with red in the lowest byte
// and full alpha. For a depth of 4, level 1 has t = 2, which is exactly the third stop, yellow,
// stored as 0xff00ffff. A depth of 0 gives an empty list.
std::vector<std::uint32_t> potreeLevelColors(std::int32_t depth) {
    static const float stops[7][3] = {{1, 0, 0}, {1, 0.5f, 0},    {1, 1, 0},      {0, 1, 0},
                                      {0, 0, 1}, {0.3f, 0, 0.5f}, {0.6f, 0, 0.8f}};
    std::vector<std::uint32_t> colors;
    for (std::int32_t i = 0; i < depth; ++i) {
        const float t = float(i) / float(depth - 1) * 6.0f;
        // These defaults serve the last level, where t is 6: the blend takes stop 6 in full, and k
        // + 1 stays inside the table.
        int k = 5;
        float f = 1.0f;
        if (t < 6.0f) { // NaN (a depth of 1) takes the last stop
            k = int(t);
            f = t - float(k);
        }
        std::uint32_t color = 0xff000000u;
        for (int c = 0; c < 3; ++c) {
            // Adding 0.5 makes the cut to an integer round to the nearest value.
            const float v = (stops[k][c] * (1.0f - f) + stops[k + 1][c] * f) * 255.0f + 0.5f;
            color |= std::uint32_t(std::uint8_t(v)) << (8 * c);
        }
        colors.push_back(color);
    }
    return colors;
}

PointCloudImplPotree::PointCloudImplPotree(PointCloud& owner)
    : PointCloudImpl(owner), mState(new State) {
    mState->owner = this;
    // A new instance counts as the owner of its data until clone() says otherwise.
    mState->dataOwner = this;
}

// The renderable goes before the texture and before the vertex and index buffers it refers to,
// which live on in Shared until no instance holds it.
PointCloudImplPotree::~PointCloudImplPotree() {
    filament::Engine* e = engine();
    if (e) {
        if (!mState->entity.isNull()) {
            e->getRenderableManager().destroy(mState->entity);
            e->getTransformManager().destroy(mState->entity);
            utils::EntityManager::get().destroy(mState->entity);
        }
        if (mState->visibleNodeTexture) e->destroy(mState->visibleNodeTexture);
    }
}

bool PointCloudImplPotree::isPotree(const std::string& path) {
    PotreeContainer container;
    return container.open(path);
}

const PotreeOctree* PointCloudImplPotree::octree() const {
    return mState->shared ? mState->shared->octree.get() : nullptr;
}

const std::vector<PotreeNode*>& PointCloudImplPotree::visibleNodes() const {
    return mState->visibleNodes;
}

const std::vector<std::uint32_t>& PointCloudImplPotree::visibleNodeTexels() const {
    return mState->visibleNodeTexels;
}

const std::vector<std::uint32_t>& PointCloudImplPotree::levelColors() const {
    return mState->levelColors;
}

// Does two jobs. An instance that owns its data builds Shared from the file first; a clone, which
// already holds Shared, skips to its own entity and texture and does not look at the path.
bool PointCloudImplPotree::load(const std::string& path) {
    State& s = *mState;
    filament::Engine* e = engine();
    if (s.owner == s.dataOwner) {
        auto shared = std::make_shared<Shared>();
        shared->engine = e;
        shared->loader = std::make_unique<NodeLoader>(e, path);
        shared->loader->open();
        shared->metadata = Metadata::Load(path);
        // The new Shared is still local here, so a failure leaves the instance as it was.
        if (!shared->metadata) return false; // everything after needs it
        const Metadata& m = *shared->metadata;
        auto octree = std::make_unique<PotreeOctree>();
        octree->offset = m.offset;
        octree->scale = m.scale;
        octree->spacing = m.spacing;
        octree->boundingBoxMin = m.boundingBoxMin;
        octree->boundingBoxMax = m.boundingBoxMax;
        for (int a = 0; a < 3; ++a)
            octree->center[a] = (m.boundingBoxMin[a] + m.boundingBoxMax[a]) * 0.5;
        octree->depth = m.depth;
        octree->layout = PointAttributeLayout(m.attributes);
        // A plain pointer suffices, as octree and loader belong to the same Shared.
        octree->loader = shared->loader.get();
        PotreeNode* root = octree->createNode();
        root->name = "r";
        root->boxMin = octree->boundingBoxMin;
        root->boxMax = octree->boundingBoxMax;
        // As a proxy the root stands for a part of the hierarchy not read yet, and the first
        // chunk's size tells the loader how much to read for it.
        root->nodeType = PotreeNode::PROXY;
        root->hierarchyByteSize = m.firstChunkSize;
        root->spacing = octree->spacing;
        octree->root = root;
        shared->octree = std::move(octree);
        // Without a valid container the load still succeeds, but leaves a lone root that update()
        // will not ask to load.
        if (shared->loader->container.valid) {
            // Set before the request, so that update() does not ask for the root a second time.
            root->loading = true;
            shared->loader->loadHierarchy(*root);
            NodeLoadJob::load(*shared->loader, *root);
        }
        s.shared = std::move(shared);
        createIndexBuffer();
    }
    if (!s.shared || !s.shared->octree) return false;
    setUpInstance();
    return true;
}

// Creates what each instance needs for itself: the entity, the bounds, the texture of visible
// nodes and the material parameters. It needs s.shared with an octree. Without an engine only the
// data is set up.
void PointCloudImplPotree::setUpInstance() {
    State& s = *mState;
    filament::Engine* e = engine();
    const PotreeOctree& octree = *s.shared->octree;
    static const Metadata none;
    const Metadata& m = s.shared->metadata ? *s.shared->metadata : none;

    if (e) {
        s.entity = utils::EntityManager::get().create();
        mOwner->attachTransform();
        filament::TransformManager& tm = e->getTransformManager();
        // The entity is a child of the owner's transform, moved to the minimum corner of the
        // octree's box, so moving the owner moves the points.
        tm.create(s.entity, tm.getInstance(mOwner->getEntity()),
                  mat4f::translation(float3(float(octree.boundingBoxMin[0]),
                                            float(octree.boundingBoxMin[1]),
                                            float(octree.boundingBoxMin[2]))));
    }
    // The range of the position attribute describes the points themselves and is preferred. The
    // octree's box stands in when there is no such attribute, as with an octree handed to
    // loadOctree() without metadata.
    auto position = std::find_if(m.attributes.begin(), m.attributes.end(),
                                 [](const Metadata::Attribute& a) { return a.name == "position"; });
    const auto& lo = position != m.attributes.end() ? position->min : octree.boundingBoxMin;
    const auto& hi = position != m.attributes.end() ? position->max : octree.boundingBoxMax;
    mInfo->bMin = float3(float(lo[0]), float(lo[1]), float(lo[2]));
    mInfo->bMax = float3(float(hi[0]), float(hi[1]), float(hi[2]));
    mInfo->center = (mInfo->bMin + mInfo->bMax) * 0.5f;
    mInfo->bSize = mInfo->bMax - mInfo->bMin;
    mInfo->radius = length(mInfo->bSize) * 0.5f;

    s.visibleNodeTexels.assign(MAX_VISIBLE_NODES, 0);
    if (e) {
        // The 32-bit texels are uploaded as they are: on a little-endian machine red is the child
        // mask, and green and blue are the low and high bytes of the distance.
        s.visibleNodeTexture = filament::Texture::Builder()
                                       .width(MAX_VISIBLE_NODES)
                                       .height(1)
                                       .levels(1)
                                       .sampler(filament::Texture::Sampler::SAMPLER_2D)
                                       .format(filament::Texture::InternalFormat::RGBA8)
                                       .build(*e);
    }
    if (filament::MaterialInstance* mi = mParameters->materialInstance;
        mi && s.visibleNodeTexture && mi->getMaterial()->hasParameter("visibleNodes")) {
        // Texels are packed bits, so they must be read unfiltered: a blend of two neighbours would
        // be a meaningless mask and distance.
        filament::TextureSampler sampler(filament::TextureSampler::MinFilter::NEAREST,
                                         filament::TextureSampler::MagFilter::NEAREST,
                                         filament::TextureSampler::WrapMode::CLAMP_TO_EDGE);
        mi->setParameter("visibleNodes", s.visibleNodeTexture, sampler);
        mi->setParameter("visibleNodeInitialOffset", 0.0f);
        mi->setParameter("octreeLevel", 0.0f);
        mi->setParameter("octreeSize", float(octree.boundingBoxMax[0] - octree.boundingBoxMin[0]));
        mi->setParameter("octreeSpacing", float(octree.spacing));
    }
    s.levelColors = potreeLevelColors(octree.depth);
    // Set last, since update() does nothing until it is true.
    s.ready = true;
}

// One buffer counting 0, 1, 2 and so on serves every node, because points are drawn in storage
// order. Its length limits how many points of a node can be drawn. The first call makes it; later
// calls, and calls without an engine, do nothing.
void PointCloudImplPotree::createIndexBuffer() {
    filament::Engine* e = engine();
    Shared& shared = *mState->shared;
    if (!e || shared.indexBuffer) return;
    shared.indexBuffer = filament::IndexBuffer::Builder()
                                 .indexCount(MAX_NODE_POINTS)
                                 .bufferType(filament::IndexBuffer::IndexType::UINT)
                                 .build(*e);
    // The engine reads this memory after the call returns, so it is on the heap and the callback
    // frees it.
    auto* indices = static_cast<std::uint32_t*>(std::malloc(std::size_t(MAX_NODE_POINTS) * 4));
    for (std::uint32_t i = 0; i < MAX_NODE_POINTS; ++i) indices[i] = i;
    shared.indexBuffer->setBuffer(
            *e, filament::IndexBuffer::BufferDescriptor(indices, std::size_t(MAX_NODE_POINTS) * 4,
                                                        FreePotreeBuffer));
}

// Takes over an octree built by the caller in place of one read from a file. A clone, an instance
// that already has data, and a null or rootless octree are refused; the octree passed in is then
// destroyed with the argument.
bool PointCloudImplPotree::loadOctree(std::unique_ptr<PotreeOctree> octree) {
    State& s = *mState;
    if (s.owner != s.dataOwner || s.shared || !octree || !octree->root) return false;
    auto shared = std::make_shared<Shared>();
    shared->engine = engine();
    shared->loader = std::make_unique<NodeLoader>(engine(), std::string());
    octree->loader = shared->loader.get();
    shared->octree = std::move(octree);
    s.shared = std::move(shared);
    createIndexBuffer();
    setUpInstance();
    return true;
}

PointCloudImpl* PointCloudImplPotree::clone(PointCloud& owner) const {
    auto* copy = new PointCloudImplPotree(owner);
    // Both fields must be set before load() runs: the foreign dataOwner is what makes it reuse the
    // shared data instead of building its own.
    copy->mState->dataOwner = mState->dataOwner;
    copy->mState->shared = mState->shared;
    mState->clones.push_back(copy);
    if (mState->shared && mState->shared->loader) copy->load(mState->shared->loader->path);
    return copy;
}

filament::Material* PointCloudImplPotree::material() const {
    bool built = false;
    filament::Material* material =
            CanvasUploader::findOrBuildMaterial(context(), "point_cloud::point_sprite_potree",
                                                Embedded::MaterialPointSpritePotree(), 0, &built);
    // Set only by the call that built the material, so a value given to the default instance later
    // is not overwritten.
    if (material && built) material->getDefaultInstance()->setParameter("unitRatio", 1.0f);
    return material;
}

void PointCloudImplPotree::update(float, SceneVisitor& visitor) {
    State& s = *mState;
    filament::Engine* e = engine();
    if (!s.ready || !e) return;
    Shared& shared = *s.shared;
    PotreeOctree& octree = *shared.octree;
    const PointCloudLoadSettings& settings = *mSettings;
    const std::uint32_t maxLoads = settings.maxLoadsPerUpdate;
    // Uploads have a limit of their own, four for each allowed load, so nodes that finish loading
    // together do not all upload in one frame. With 5 loads allowed, up to 20 nodes upload.
    const std::uint32_t maxUploads = 4 * maxLoads;
    const ViewState& view = visitor.viewCache.viewState;
    const float3 cameraPosition = float3(view.model[3].xyz);
    // The camera looks along its negative Z axis, so the forward direction is the third column
    // negated.
    float3 forward = float3(-view.model[2].xyz);
    if (length(forward) > 0.0f) forward = normalize(forward);
    DrawList* canvas = settings.showCellBoxes ? visitor.getCanvas() : nullptr;

    s.visibleNodes.clear();
    s.sortedVisibleNodes.clear();
    // writeVisibleNodeTexels() only adds bits, so last frame's contents must be wiped.
    std::fill(s.visibleNodeTexels.begin(), s.visibleNodeTexels.end(), 0u);

    const mat4 world = mOwner->getWorldTransform();
    Frustum frustum;
    frustum.setFromMatrix(view.viewProjection);
    // The planes with their absolute normals, made once per frame for the box tests.
    struct CullPlane {
        double n[3];
        double a[3];
        double d;
    };
    CullPlane planes[6];
    for (int i = 0; i < 6; ++i) {
        const double4& p = frustum.planes[i];
        planes[i] = {{p.x, p.y, p.z}, {std::abs(p.x), std::abs(p.y), std::abs(p.z)}, p.w};
    }
    const double viewportHeight = visitor.viewCache.viewport[3];
    float slope;
    // An orthographic projection has 1 in this corner and a perspective one 0. For the former,
    // slope is half the view height in world units.
    if (view.projection[3][3] > 0.0) {
        slope = float(std::abs(1.0 / view.projection[1][1]));
    } else {
        double4 a = view.view * double4(0, 0, 1, 1);
        double4 b = view.view * double4(0, 1, 1, 1);
        a /= a.w;
        b /= b.w;
        // Rounding can push the quotient just past 1, where acos would give NaN; the clamp
        // prevents that.
        const double cosine = std::clamp(dot(a, b) / (length(a) * length(b)), -1.0, 1.0);
        slope = float(std::tan(std::acos(cosine)));
    }
    const float projFactor = float(viewportHeight * 0.5 / slope);
    if (mParameters->materialInstance &&
        mParameters->materialInstance->getMaterial()->hasParameter("slope")) {
        mParameters->materialInstance->setParameter("slope", slope);
    }

    const PointCloudMaterialParameters& p = *mParameters;
    // The offset shifts both ends of the Y range. The test below orders them with min and max, so
    // the range may be given either way round.
    const double clipA = double(p.clipRangeY.x) + double(p.clipOffset.y);
    const double clipB = double(p.clipRangeY.y) + double(p.clipOffset.y);
    std::vector<Entry>& queue = s.traversalQueue;
    queue.clear();
    // A single entry is already a valid heap, and its weight puts the root first.
    queue.push_back({octree.root, std::numeric_limits<float>::max()});
    std::uint64_t points = 0;
    std::uint32_t loads = 0, uploads = 0;
    bool buffersChanged = false;
    // Takes the heaviest node each time, so when the point budget runs out, the nodes left undrawn
    // are the ones that look smallest.
    while (!queue.empty()) {
        std::pop_heap(queue.begin(), queue.end());
        PotreeNode* node = queue.back().node;
        queue.pop_back();
        double3 c, ext;
        for (int a = 0; a < 3; ++a) {
            c[a] = (node->boxMin[a] + node->boxMax[a]) * 0.5;
            ext[a] = (node->boxMax[a] - node->boxMin[a]) * 0.5;
        }
        // Finds the world-aligned box around the transformed node: the centre goes through the
        // matrix, the half extents through its absolute values. Half extents of 1 turned by 45
        // degrees about Z become 0.707 + 0.707 = 1.414 in X and Y.
        double3 C = world[3].xyz, E{0.0};
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) {
                C[r] += world[k][r] * c[k];
                E[r] += std::abs(world[k][r]) * ext[k];
            }
        }
        bool inside = true;
        for (const CullPlane& plane : planes) {
            // The same sums, in the same order, as dot(n, C) - dot(|n|, E) + d.
            const double m = (plane.n[0] * C[0] + plane.n[1] * C[1] + plane.n[2] * C[2]) -
                             (plane.a[0] * E[0] + plane.a[1] * E[1] + plane.a[2] * E[2]) + plane.d;
            // The plane normals point out of the frustum, and m belongs to the box corner lying
            // furthest inward. If even that corner is not inside, the whole box is out. Written as
            // a negation, the test rejects NaN too.
            if (!(m < 0.0)) {
                inside = false;
                break;
            }
        }
        // Leaving a node here also leaves out everything below it, since children are queued only
        // at the end of the loop body.
        if (!inside) continue;
        // Drops a node whose Y extent misses the clip range. With a range of 0 to 10, a box from
        // 12 to 14 gives 12 > 10.0001 and is skipped.
        if (std::max(std::min(clipA, clipB), C.y - E.y) >
            std::min(std::max(clipA, clipB), C.y + E.y) + 0.0001) {
            continue;
        }
        points += node->numPoints;
        // The walk ends at the first node that does not fit, even if a smaller one further down
        // would. With a budget of 1000000 and 950000 counted, a node of 60000 stops it. Nodes
        // still waiting for their data count as well.
        if (points > settings.pointBudget) break;
        // A running counter means the node is already listed, so the test must come before the
        // counter is reset, or the node would be listed twice.
        if (node->keepAlive <= 0) shared.alive.push_back(node);
        node->keepAlive = KEEP_ALIVE;
        if (loads < maxLoads && shared.loader->container.valid && !node->loaded && !node->loading &&
            !node->failed) {
            node->loading = true;
            // A proxy has its part of the hierarchy read before its points are requested.
            if (node->nodeType == PotreeNode::PROXY) shared.loader->loadHierarchy(*node);
            NodeLoadJob::load(*shared.loader, *node);
            ++loads;
        }
        if (uploads < maxUploads && node->loaded && !node->uploaded) {
            // Marked even when the node has no points, so that it is not tried again each frame.
            // Such a node counts as visible and lets the walk reach its children, but has no
            // vertex buffer and is not drawn.
            node->uploaded = true;
            if (!node->vertexBuffer && !node->vertexData.empty()) {
                node->vertexBuffer = MakeVertexBuffer(*e, *node);
                buffersChanged = true;
            }
            ++uploads;
        }
        // The texture has a texel per visible node; beyond them nodes are not drawn.
        if (!node->uploaded || s.visibleNodes.size() >= MAX_VISIBLE_NODES) continue;
        s.visibleNodes.push_back(node);
        if (canvas) {
            const std::uint32_t color =
                    s.levelColors.empty()
                            ? 0xffffffffu
                            : s.levelColors[std::size_t(std::clamp<std::int32_t>(
                                      node->level, 0, std::int32_t(s.levelColors.size()) - 1))];
            canvas->pushStyleColor(2, color);
            canvas->pushStyleColor(7, color);
            canvas->drawBox(C, E);
            canvas->popStyle(2);
            const std::string text = std::to_string(node->level);
            canvas->drawText(text.c_str(), text.size(), C);
        }
        // Half the length of the half diagonal, which is the bounding radius of a child half the
        // node's size.
        const float r = length(float3(E)) * 0.5f;
        for (PotreeNode* child : node->children) {
            if (!child || std::uint32_t(child->level) > settings.maxDepth) continue;
            double3 cc;
            for (int a = 0; a < 3; ++a) cc[a] = (child->boxMin[a] + child->boxMax[a]) * 0.5;
            const float3 worldCentre = float3((world * double4(cc, 1.0)).xyz);
            const float distance = length(worldCentre - cameraPosition);
            // The child's radius in pixels on screen. For a viewport 1000 high and a slope of 0.5
            // the factor is 1000, so a radius of 3 at a distance of 10 gives 300, above the
            // threshold of 150, and the child is queued.
            const float size = r * projFactor / distance;
            if (size > 150.0f) {
                // A camera inside the child's sphere gives it the highest weight, whatever its
                // projected size.
                queue.push_back({child, r > distance ? std::numeric_limits<float>::max() : size});
                std::push_heap(queue.begin(), queue.end());
            }
        }
    }

    // Counts down the listed nodes and packs the survivors to the front in place; the write
    // position never passes the read position. A node visited in this update goes from 120 to 119
    // here and stays.
    std::size_t kept = 0;
    for (PotreeNode* node : shared.alive) {
        if (--node->keepAlive > 0) {
            shared.alive[kept++] = node;
            continue;
        }
        if (node->vertexBuffer) {
            e->destroy(node->vertexBuffer);
            buffersChanged = true;
        }
        node->vertexBuffer = nullptr;
        // The node stays loaded and keeps its vertexData, so when it is visited again it needs
        // just an upload and no read.
        node->uploaded = false;
    }
    shared.alive.resize(kept);

    // A copy is sorted, because visibleNodes has to keep the order of the walk.
    s.sortedVisibleNodes = s.visibleNodes;
    std::sort(s.sortedVisibleNodes.begin(), s.sortedVisibleNodes.end(),
              [](const PotreeNode* a, const PotreeNode* b) { return a->id < b->id; });
    writeVisibleNodeTexels(s.sortedVisibleNodes, s.visibleNodeTexels);
    if (s.visibleNodeTexture) {
        // The engine reads the pixels later: it gets a copy that it frees when done.
        const std::size_t bytes = s.visibleNodeTexels.size() * 4;
        void* copy = std::malloc(bytes);
        std::memcpy(copy, s.visibleNodeTexels.data(), bytes);
        s.visibleNodeTexture->setImage(*e, 0,
                                       filament::Texture::PixelBufferDescriptor(
                                               copy, bytes, filament::Texture::Format::RGBA,
                                               filament::Texture::Type::UBYTE, 1, 0, 0, 0,
                                               FreePotreeBuffer));
    }

    filament::RenderableManager& rm = e->getRenderableManager();
    std::vector<std::pair<float, PotreeNode*>>& drawn = s.drawn;
    drawn.clear();
    for (PotreeNode* node : s.visibleNodes) {
        if (!node->vertexBuffer) continue;
        double3 c;
        for (int a = 0; a < 3; ++a) c[a] = (node->boxMin[a] + node->boxMax[a]) * 0.5;
        drawn.push_back({float(dot(c, double3(forward))), node});
    }
    // With nothing to show the renderable is removed. Clearing builtFrom makes the next frame that
    // has points build a new one.
    if (drawn.empty() || !mParameters->materialInstance || !shared.indexBuffer) {
        rm.destroy(s.entity);
        s.builtFrom.clear();
        return;
    }
    // Farthest first, for blending. The stable sort keeps nodes of equal depth in the order of the
    // walk, so ties alone do not reorder the list and force a rebuild.
    std::stable_sort(drawn.begin(), drawn.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // The same primitives in the same order as last frame, with no vertex buffer made or
    // destroyed since: the renderable already shows them.
    std::vector<const void*>& now = s.drawnNow;
    now.clear();
    for (const auto& [depth, node] : drawn) {
        now.push_back(node);
        now.push_back(node->vertexBuffer);
        // The count is stored as a pointer value just so that it fits the list; it is compared and
        // not followed.
        now.push_back(reinterpret_cast<const void*>(
                std::min<std::size_t>(node->vertexData.size() / 16, MAX_NODE_POINTS)));
    }
    now.push_back(mParameters->materialInstance);
    now.push_back(shared.indexBuffer);
    // Comparing addresses is not enough, since a new buffer may get the address of a destroyed
    // one; buffersChanged covers that case.
    if (!buffersChanged && now == s.builtFrom && rm.hasComponent(s.entity)) return;
    s.builtFrom.swap(now);
    rm.destroy(s.entity);
    filament::RenderableManager::Builder builder(drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        PotreeNode* node = drawn[i].second;
        const std::size_t count =
                std::min<std::size_t>(node->vertexData.size() / 16, MAX_NODE_POINTS);
        // One primitive per node, with a blend order that follows the depth sort. The order is a
        // 16-bit number, so primitives past 65535 share the last value.
        builder.geometry(i, filament::RenderableManager::PrimitiveType::POINTS, node->vertexBuffer,
                         shared.indexBuffer, 0, count)
                .material(i, mParameters->materialInstance)
                .blendOrder(i, std::uint16_t(std::min<std::size_t>(i, 0xffff)));
    }
    // Nodes were culled one by one above, and no bounding box is given here, which Filament would
    // need for culling or shadows.
    builder.culling(false).castShadows(false).receiveShadows(false).build(*e, s.entity);
}

const utils::Entity* PointCloudImplPotree::entities() const { return &mState->entity; }

std::size_t PointCloudImplPotree::entityCount() const { return 1; }

// The texels stand for the set of visible nodes, so the hash changes as nodes come and go. Before
// setup there are none, and only the settings and parameters count.
std::uint32_t PointCloudImplPotree::contentHash(std::uint32_t seed) const {
    std::uint32_t h = seed;
    const std::vector<std::uint32_t>& texels = mState->visibleNodeTexels;
    if (!texels.empty()) {
        const std::uint64_t count = texels.size();
        h = computeCrc32(h, &count, 8);
        h = computeCrc32(h, texels.data(), texels.size() * 4);
    }
    h = computeCrc32(h, mSettings, sizeof(PointCloudLoadSettings));
    // The raw bytes include the material instance's address, so hashes can be compared within one
    // run but not between runs.
    return computeCrc32(h, mParameters, sizeof(PointCloudMaterialParameters));
}

} // namespace Tarn
