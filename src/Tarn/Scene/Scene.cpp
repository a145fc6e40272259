#include "Tarn/Scene/Scene.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Scene/IBL.h"
#include "Tarn/Scene/LightEntity.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/NodeTable.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/ShadowPlane.h"
#include "Tarn/Scene/Skybox.h"

#include <filament/Engine.h>
#include <filament/Scene.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace Tarn {

namespace {

static_assert(sizeof(utils::Entity) == sizeof(std::uint32_t) &&
              std::has_unique_object_representations_v<utils::Entity>);

// The traversal's three-part mask test: screens, group members and layers must each share a
// bit with the visitor's mask.
bool PassesMask(std::uint32_t nodeMask, std::uint32_t visitorMask) {
    const std::uint32_t m = nodeMask & visitorMask;
    return (m & 0xFFFFu) && (m & 0xFF0000u) && (m & 0xFF000000u);
}

// What a node shows besides its content entities: where it is (a node that moved, or whose
// ancestor moved, must change the stamp: its world revision says so in four bytes) and then its
// own content hash.
std::uint32_t HashNode(const Node& node, std::uint32_t h) {
    return node.getContentHash(computeCrc32Word(h, node.getWorldRevision()));
}

// HashNode for a node of the table, read straight from the table's columns (the same revision).
std::uint32_t HashNode(const NodeTable& table, const Node& node, std::uint32_t h) {
    const std::uint32_t revision = table.getWorldRevision(NodeTable::getInstance(node));
    return node.getContentHash(computeCrc32Word(h, revision));
}

// Prepares every visited node not yet prepared in this frame (nor destroyed) in the visitor's
// order and chains the nodes' hashes onto h. What Node::markPrepared does is done here on the
// table, so that nothing but the node's own preparation and hash is a call per node, and only
// for classes that override them: a node whose class has the base's preparation and hash shows
// the content its visit gathered, which is hashed from there as Node::getContentHash would.
std::uint32_t PrepareAndHash(NodeTable& table, const SceneVisitor& visitor, std::uint32_t h) {
    // How many nodes ahead of the one being prepared start loading into the cache.
    constexpr std::size_t kAhead = 8;
    Node* const* nodes = visitor.visitedNodes.data();
    const SceneVisitor::ContentRange* ranges = visitor.visitedContent.data();
    const utils::Entity* content = visitor.contentEntities.data();
    const std::size_t count = visitor.visitedNodes.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            const char* next = reinterpret_cast<const char*>(nodes[i + kAhead]);
            __builtin_prefetch(next);
            __builtin_prefetch(next + sizeof(Node) - 1);
        }
        Node& node = *nodes[i];
        const std::uint64_t flags = node.getOwnOperations(); // the visit learned them
        const NodeTable::Instance row = NodeTable::getInstance(node);
        if (!(flags & (Base::FLAG_PREPARED | Base::FLAG_DESTROYED))) {
            if (flags & Base::FLAG_OWN_PREPARE) node.prepare();
            // The row is read after the preparation; it does not move while destruction is held.
            node.addFlags(Base::FLAG_PREPARED);
            table.markForReset(row);
        }
        const std::uint32_t revision = table.getWorldRevision(row);
        if (flags & (Base::FLAG_OWN_PREPARE | Base::FLAG_OWN_CONTENT_HASH)) {
            h = node.getContentHash(computeCrc32Word(h, revision));
        } else {
            h = SceneVisitor::hashShown(h, revision, content + ranges[i].start, ranges[i].count);
        }
    }
    return h;
}

} // namespace

Scene::Scene(Context& context, Node* root) : mContext(&context) {
    mScene = context.getEngine()->createScene();
    if (root) {
        mRoot = root;
    } else {
        mRoot = new Node(context);
        mOwnsRoot = true;
    }
    mVisitor = std::make_unique<SceneVisitor>(context);
    mCanvas = DrawList::create(context);
}

Scene::~Scene() {
    // Destroying the Filament scene drops every entity in it: nothing here reads the light or
    // the shadow plane, which may have ended before this holder.
    mContext->getEngine()->destroy(mScene);
    // Both are engine objects: when the context is already ending them these calls do nothing.
    mContext->destroy(mCanvas);
    if (mOwnsRoot) mContext->destroy(mRoot);
}

void Scene::update(Screen& screen) {
    // Nodes that updates or preparations destroy stay in memory until the frame's scene is
    // built; they are left out of it.
    Context::DestructionHold hold(*mContext);
    SceneVisitor& visitor = *mVisitor;
    visitor.begin(screen);
    const bool canvasActive = mCanvas->isActive();
    if (canvasActive) mCanvas->update(0.0f, visitor);

    // Most frames show nodes whose classes prepare nothing, in the preparation's order: their
    // visits then do the preparation's pass, unless a world revision changes before the commit.
    NodeTable& table = *mContext->getNodeTable();
    const std::uint32_t worldUpdates = table.getWorldUpdates();
    visitor.stampedInVisit = true;
    visitor.visitStamp = visitor.viewCache.hash(0);
    mWalk.run(*mRoot, visitor);
    // The walk may have turned nodes toward the camera and their owners may have moved them:
    // what hangs below must follow before the frame draws. Nothing to do when nothing changed.
    mContext->commitTransforms();

    std::uint32_t h = 0;
    if (visitor.stampedInVisit && table.getWorldUpdates() == worldUpdates) {
        // Every visited node came in the preparation's order with nothing to prepare, and the
        // world revisions the visits read are those of this frame: the walk has done the pass.
        h = visitor.visitStamp;
    } else {
        // Prepare in ascending engine type; the stable order keeps the stamp deterministic.
        if (!visitor.visitedByType) visitor.sortByType();
        // Preparation and the nodes' part of the change stamp share one pass: in large trees
        // the nodes no longer fit the caches, and every pass over them costs a trip to memory.
        // Each node is hashed right after its own preparation.
        h = PrepareAndHash(table, visitor, visitor.viewCache.hash(0));
    }
    // Only objects destroyed under the hold carry the destroyed flag. When a preparation
    // destroyed visited nodes, the pass has hashed them: hash the nodes that stay again.
    if (mContext->hasHeldObjects() && visitor.dropDestroyed()) {
        h = visitor.viewCache.hash(0);
        for (const Node* node : visitor.visitedNodes) h = HashNode(table, *node, h);
    }

    const auto appendContent = [&visitor](const Node& node) {
        if (const std::size_t count = node.getContentCount()) {
            const utils::Entity* content = node.getContent();
            visitor.contentEntities.insert(visitor.contentEntities.end(), content, content + count);
        }
    };
    if (canvasActive) {
        mCanvas->prepare();
        appendContent(*mCanvas);
    }
    DrawList* global = mContext->getGlobalCanvas();
    const bool globalShown = global && global->isActive() &&
                             PassesMask(global->getVisibilityMask(), visitor.maskA | visitor.maskB);
    if (globalShown) {
        if (!global->hasFlags(Base::FLAG_PREPARED)) {
            global->prepare();
            global->markPrepared();
        }
        appendContent(*global);
    }

    // The Filament scene holds the light, the shadow plane and the content, in this order. It is
    // refilled from scratch when that list changed; most frames show the same entities again
    // (an entity is its 32-bit id: the lists compare as bytes).
    if (mSkybox) mScene->setSkybox(mSkybox->getFilamentSkybox());
    if (mShadowPlane) mShadowPlane->update(visitor);
    mScene->setIndirectLight(mIBL ? mIBL->getIndirectLight() : mContext->getDefaultIBL());
    const std::size_t extras = (mLight ? 1 : 0) + (mShadowPlane ? 1 : 0);
    const std::vector<utils::Entity>& content = visitor.contentEntities;
    const bool same =
            mSceneEntities.size() == extras + content.size() &&
            (!mLight || mSceneEntities[0] == mLight->entity) &&
            (!mShadowPlane || mSceneEntities[extras - 1] == mShadowPlane->getEntity()) &&
            (content.empty() || std::memcmp(content.data(), mSceneEntities.data() + extras,
                                            content.size() * sizeof(utils::Entity)) == 0);
    if (!same) {
        mNextEntities.clear();
        if (mLight) mNextEntities.push_back(mLight->entity);
        if (mShadowPlane) mNextEntities.push_back(mShadowPlane->getEntity());
        mNextEntities.insert(mNextEntities.end(), content.begin(), content.end());
        clear();
        if (!mNextEntities.empty()) mScene->addEntities(mNextEntities.data(), mNextEntities.size());
        mSceneEntities.swap(mNextEntities);
    }

    // The change stamp: the view, then everything the visible nodes show.
    if (canvasActive) h = HashNode(*mCanvas, h);
    if (globalShown) h = HashNode(*global, h);
    if (mSkybox) {
        const filament::math::float4 color = mSkybox->getColor();
        h = computeCrc32(h, &color, sizeof(color));
    }
    mChangeStamp = h;
}

void Scene::setSkybox(Skybox* skybox) {
    if (mSkybox) mScene->setSkybox(nullptr);
    mSkybox = skybox;
    if (mSkybox && mSkybox->getFilamentSkybox()) mScene->setSkybox(mSkybox->getFilamentSkybox());
}

void Scene::setIBL(IBL* ibl) {
    if (mIBL) mScene->setIndirectLight(nullptr);
    mIBL = ibl;
    if (mIBL && mIBL->getIndirectLight()) mScene->setIndirectLight(mIBL->getIndirectLight());
}

void Scene::setLight(LightEntity* light) {
    if (mLight) mScene->remove(mLight->entity);
    mLight = light;
    if (mLight) mScene->addEntity(mLight->entity);
}

void Scene::setShadowPlane(ShadowPlane* plane) {
    if (mShadowPlane) mScene->remove(mShadowPlane->getEntity());
    mShadowPlane = plane;
    if (mShadowPlane) mScene->addEntity(mShadowPlane->getEntity());
}

void Scene::setVisibleLayers(std::uint8_t values, std::uint8_t select) {
    const std::uint32_t old = mVisitor->maskA >> 24;
    const std::uint32_t layers = ((values & select) | (old & ~std::uint32_t(select))) & 0xFFu;
    mVisitor->maskA = (mVisitor->maskA & 0x00FFFFFFu) | (layers << 24);
}

std::uint8_t Scene::getVisibleLayers() const { return std::uint8_t(mVisitor->maskA >> 24); }

void Scene::clear() {
    if (!mSceneEntities.empty()) {
        mScene->removeEntities(mSceneEntities.data(), mSceneEntities.size());
        mSceneEntities.clear();
    }
    // Entities set outside update (light, shadow plane) leave the scene as well.
    if (mLight) mScene->remove(mLight->entity);
    if (mShadowPlane) mScene->remove(mShadowPlane->getEntity());
}

} // namespace Tarn
