#include "SceneTestNodes.h"

#include "Tarn/Scene/Camera.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Scene/IBL.h"
#include "Tarn/Scene/InteractableNode.h"
#include "Tarn/Scene/LightEntity.h"
#include "Tarn/Scene/NodeTable.h"
#include "Tarn/Scene/RandomColor.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/ShadowPlane.h"
#include "Tarn/Scene/Skybox.h"
#include "Tarn/Scene/Screen.h"

#include <filament/Engine.h>
#include <filament/IndirectLight.h>
#include <filament/Scene.h>
#include <filament/Skybox.h>
#include <filament/Texture.h>
#include <filament/TransformManager.h>
#include <math/mat3.h>
#include <math/vec3.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace filament::math;
using TarnTest::CountingNode;

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        mContext = std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
        mScreen = new Tarn::Screen(*mContext, nullptr);
        mScreen->setViewport(0, 0, 320, 200);
        mScreen->getCamera()->setProjection(0, -0.16, 0.16, -0.1, 0.1, 0.1, 500.0);
        mScene = mScreen->getScene();
    }
    void TearDown() override { mContext.reset(); }

    CountingNode* add(int renderables = 1, std::uint8_t type = Tarn::ENGINE_TYPE_NODE,
                      std::vector<std::string>* log = nullptr, std::string name = {}) {
        auto* node = new CountingNode(*mContext, renderables, type, log, std::move(name));
        node->setParent(mScene->getRoot());
        mNodes.push_back(node);
        return node;
    }

    // One frame: the scene-graph reset of every node, then the screen's update.
    std::uint32_t frame() {
        mScene->getRoot()->reset();
        for (Tarn::Node* node : mNodes) node->reset();
        mContext->getGlobalCanvas()->reset();
        mScreen->update();
        return mScreen->getChangeStamp();
    }

    bool shown(const CountingNode& node, const Tarn::Scene& scene) const {
        return scene.getFilamentScene()->hasEntity(node.mContent[0]);
    }

    std::unique_ptr<Tarn::Context> mContext;
    Tarn::Screen* mScreen = nullptr;
    Tarn::Scene* mScene = nullptr;
    std::vector<Tarn::Node*> mNodes;
};

TEST_F(SceneTest, SharedRootIsPreparedOnceButShownInEveryScene) {
    Tarn::Screen* second = mScreen->createShared();
    second->setViewport(0, 0, 100, 100);
    EXPECT_EQ(second->getScene()->getRoot(), mScene->getRoot());
    CountingNode* node = add();
    frame();
    EXPECT_EQ(node->prepares, 1);
    EXPECT_TRUE(shown(*node, *mScene));
    EXPECT_TRUE(shown(*node, *second->getScene()));
    frame();
    EXPECT_EQ(node->prepares, 2);
}

TEST_F(SceneTest, ScreensKeepTheirIndicesWhenOthersEnd) {
    Tarn::Screen* member = mScreen->createShared();
    auto* other = new Tarn::Screen(*mContext, nullptr);
    auto* last = new Tarn::Screen(*mContext, nullptr);
    ASSERT_EQ(other->getScreenIndex(), 1);
    ASSERT_EQ(last->getScreenIndex(), 2);

    other->destroy(); // its slot empties, the later screen keeps its index
    EXPECT_EQ(mContext->getScreens()[1], nullptr);
    EXPECT_EQ(mContext->getScreens()[2], last);

    // A group root takes the members that show its tree with it.
    mScreen->destroy();
    EXPECT_FALSE(mContext->isAlive(member));
    EXPECT_EQ(mContext->getScreens()[0], nullptr);
    mScreen = nullptr;
}

TEST_F(SceneTest, NodesDestroyedDuringTheWalkAreNeitherVisitedNorShown) {
    // A node's update ends itself and a sibling the walk has not reached yet.
    struct Acting : CountingNode {
        using CountingNode::CountingNode;
        void update(float delta, Tarn::SceneVisitor& visitor) override {
            CountingNode::update(delta, visitor);
            log->push_back(name);
            if (act) act();
        }
        std::vector<std::string>* log = nullptr;
        std::string name;
        std::function<void()> act;
    };
    std::vector<std::string> log;
    auto make = [&](std::string name, Tarn::Node* parent) {
        auto* node = new Acting(*mContext);
        node->log = &log;
        node->name = std::move(name);
        node->setParent(parent);
        return node;
    };
    Acting* first = make("first", mScene->getRoot());
    Acting* doomed = make("doomed", mScene->getRoot());
    Acting* child = make("child", doomed);
    Acting* last = make("last", mScene->getRoot());
    const utils::Entity doomedContent = doomed->mContent[0];
    first->act = [first, doomed] {
        doomed->destroy();
        first->destroy();
        first->destroy(); // a second call does nothing
    };
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "last"}));
    EXPECT_FALSE(mContext->isAlive(first) || mContext->isAlive(doomed));
    EXPECT_FALSE(mScene->getFilamentScene()->hasEntity(doomedContent));
    EXPECT_TRUE(shown(*last, *mScene));
    EXPECT_EQ(child->getParent(), nullptr); // orphaned once its parent really ended

    log.clear();
    last->reset();
    child->setParent(mScene->getRoot());
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"last", "child"}));
}

TEST_F(SceneTest, TheFramesResetReachesThePreparedNodesAndTheOnesResetEveryFrame) {
    // The engine frame's reset (Context::resetNodes) touches only the nodes prepared since the
    // last one and the nodes of classes whose reset does more: every shown node is prepared
    // again at every frame, also one that took another row of the node table when an earlier
    // node ended; a hidden node is not reset, an interactable one is, shown or not.
    struct Resets : CountingNode {
        using CountingNode::CountingNode;
        void reset() override {
            ++resets;
            CountingNode::reset();
        }
        int resets = 0;
    };
    const auto engineFrame = [&] {
        mContext->resetNodes();
        mScreen->update();
    };
    auto* first = new Resets(*mContext);
    auto* middle = new Resets(*mContext);
    auto* hidden = new Resets(*mContext);
    auto* interactable = new Tarn::InteractableNode(*mContext);
    auto* last = new Resets(*mContext);
    for (Resets* node : {first, middle, last}) node->setParent(mScene->getRoot());
    engineFrame();
    engineFrame();
    for (Resets* node : {first, middle, last}) {
        EXPECT_EQ(node->prepares, 2);
        EXPECT_EQ(node->resets, 1);
    }
    EXPECT_EQ(hidden->resets, 0);

    // The last rows move into the rows of the nodes that end.
    const Tarn::NodeTable& table = *mContext->getNodeTable();
    ASSERT_EQ(Tarn::NodeTable::getInstance(*last), table.size() - 1);
    first->destroy();
    ASSERT_EQ(Tarn::NodeTable::getInstance(*interactable), table.size() - 1);
    hidden->destroy();
    engineFrame();
    EXPECT_EQ(middle->prepares, 3);
    EXPECT_EQ(last->prepares, 3);
    EXPECT_EQ(last->resets, 2);

    interactable->onPickEvent(Tarn::InteractableNode::EVENT_HOVER_ENDED, nullptr);
    interactable->updateInteraction();
    EXPECT_TRUE(interactable->hasFlags(Tarn::InteractableNode::STATE_HOVER_ENDED));
    engineFrame();
    EXPECT_FALSE(interactable->hasFlags(Tarn::InteractableNode::STATE_HOVER_MASK));
    interactable->destroy();
}

TEST_F(SceneTest, EveryOperationAClassOverridesIsCalledAtEveryFrame) {
    // The scene skips the calls of operations a class keeps from Node; the ones it overrides
    // run as often as before: the update at every visit, the preparation and the content hash
    // once per frame, the reset at every frame's reset.
    struct Calls {
        int updates = 0;
        int prepares = 0;
        int resets = 0;
        int hashes = 0;
    };
    struct Updates : Tarn::Node {
        Updates(Tarn::Context& context, Calls& calls) : Node(context), calls(calls) {}
        void update(float, Tarn::SceneVisitor&) override { ++calls.updates; }
        Calls& calls;
    };
    struct Prepares : Tarn::Node {
        Prepares(Tarn::Context& context, Calls& calls) : Node(context), calls(calls) {}
        void prepare() override { ++calls.prepares; }
        Calls& calls;
    };
    struct Resets : Tarn::Node {
        Resets(Tarn::Context& context, Calls& calls) : Node(context), calls(calls) {}
        void reset() override {
            ++calls.resets;
            Node::reset();
        }
        Calls& calls;
    };
    struct Hashes : Tarn::Node {
        Hashes(Tarn::Context& context, Calls& calls) : Node(context), calls(calls) {}
        std::uint32_t getContentHash(std::uint32_t seed) const override {
            ++calls.hashes;
            return seed;
        }
        Calls& calls;
    };
    Calls calls;
    Tarn::Node* nodes[] = {new Updates(*mContext, calls), new Prepares(*mContext, calls),
                           new Resets(*mContext, calls), new Hashes(*mContext, calls),
                           new Tarn::Node(*mContext)};
    for (Tarn::Node* node : nodes) node->setParent(mScene->getRoot());
    // A second screen of the group shows the same tree: a node updated in every scene is
    // updated by both passes, but prepared and hashed once by each pass.
    Tarn::Screen* second = mScreen->createShared();
    nodes[0]->addFlags(Tarn::Base::FLAG_UPDATE_EVERY_SCENE);
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        mContext->resetNodes();
        for (Tarn::Node* node : nodes) EXPECT_FALSE(node->hasFlags(Tarn::Base::FLAG_PREPARED));
        mScreen->update();
        for (Tarn::Node* node : nodes) EXPECT_TRUE(node->hasFlags(Tarn::Base::FLAG_PREPARED));
        EXPECT_EQ(calls.updates, 2 * frame);
        EXPECT_EQ(calls.prepares, frame);
        EXPECT_EQ(calls.resets, frame - 1);
        EXPECT_EQ(calls.hashes, 2 * frame); // once in each screen's stamp
    }
    second->destroy();
}

// A node that shows the entities it is given, with Node's own preparation and content hash, or
// (Hashed) with a content hash of its own that gives what Node's gives.
struct ShowsGiven : Tarn::Node {
    ShowsGiven(Tarn::Context& context, std::uint8_t type) : Node(context, type) {}
    const utils::Entity* getContent() const override { return shows.data(); }
    std::size_t getContentCount() const override { return shows.size(); }
    std::vector<utils::Entity> shows;
};
struct ShowsGivenHashed : ShowsGiven {
    using ShowsGiven::ShowsGiven;
    std::uint32_t getContentHash(std::uint32_t seed) const override {
        return Node::getContentHash(seed);
    }
};

TEST(SceneStamp, NodesWithoutAContentHashOfTheirOwnStampWhatTheirHashWouldGive) {
    // The scene hashes the content a node of such a class showed at its visit, also when the
    // preparation sorts the nodes by engine type: the stamp equals the one of nodes whose class
    // asks its own content hash, content for content.
    std::vector<utils::Entity> entities(6);
    utils::EntityManager::get().create(entities.size(), entities.data());
    struct Shown {
        std::uint8_t type;
        std::vector<int> entities;
    };
    const auto stamp = [&](const std::vector<Shown>& layout, bool ownHash) {
        Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
        auto* screen = new Tarn::Screen(context, nullptr);
        screen->setViewport(0, 0, 320, 200);
        for (const Shown& shown : layout) {
            ShowsGiven* node = ownHash ? new ShowsGivenHashed(context, shown.type)
                                       : new ShowsGiven(context, shown.type);
            for (const int e : shown.entities) node->shows.push_back(entities[e]);
            node->setParent(screen->getScene()->getRoot());
        }
        screen->update();
        context.resetNodes();
        screen->update();
        return screen->getChangeStamp();
    };
    const std::uint8_t node = Tarn::ENGINE_TYPE_NODE;
    const std::uint8_t model = Tarn::ENGINE_TYPE_MODEL;
    const struct {
        const char* name;
        std::vector<Shown> layout;
    } cases[] = {
            {"nothing shown", {{node, {}}}},
            {"one entity", {{node, {0}}}},
            {"another entity", {{node, {1}}}},
            {"three entities", {{node, {0, 1, 2}}}},
            {"in type order", {{node, {0}}, {node, {}}, {model, {1, 2}}}},
            {"sorted by type", {{model, {3}}, {node, {4, 5}}, {model, {}}, {node, {0}}}},
    };
    std::vector<std::uint32_t> stamps;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t shortcut = stamp(c.layout, false);
        EXPECT_EQ(shortcut, stamp(c.layout, true));
        EXPECT_EQ(std::count(stamps.begin(), stamps.end(), shortcut), 0); // each shows its own
        stamps.push_back(shortcut);
    }
    utils::EntityManager::get().destroy(entities.size(), entities.data());
}

TEST_F(SceneTest, ContentThatChangesBetweenFramesShowsAndChangesTheStamp) {
    // A node with Node's preparation and hash: what it shows is read at its visit, every frame.
    auto* node = new ShowsGiven(*mContext, Tarn::ENGINE_TYPE_NODE);
    node->setParent(mScene->getRoot());
    mNodes.push_back(node);
    CountingNode* renderables = add(3); // three renderables for it to show, hidden itself
    renderables->setActive(false);
    const std::vector<utils::Entity>& r = renderables->mContent;
    const struct {
        const char* name;
        std::vector<utils::Entity> shows;
    } frames[] = {
            {"one", {r[0]}}, {"another", {r[1]}}, {"two", {r[1], r[2]}},
            {"none", {}},    {"back", {r[0]}},
    };
    filament::Scene& scene = *mScene->getFilamentScene();
    std::uint32_t stamp = frame();
    for (const auto& f : frames) {
        SCOPED_TRACE(f.name);
        node->shows = f.shows;
        const std::uint32_t changed = frame();
        EXPECT_NE(changed, stamp);
        EXPECT_EQ(scene.getRenderableCount(), f.shows.size());
        for (const utils::Entity e : f.shows) EXPECT_TRUE(scene.hasEntity(e));
        EXPECT_EQ(frame(), changed);
        stamp = changed;
    }
}

TEST_F(SceneTest, StampIsTheChainOfTheShownNodesInEveryKindOfFrame) {
    // The stamp chains the view, then each shown node's world revision and content hash in the
    // order of preparation. Frames of nodes whose classes prepare nothing take it from their
    // visits: a move the commit after the walk carries out, a node to prepare or one out of the
    // preparation's order must give the stamp the definition gives.
    mScene->getCanvas()->setActive(false);
    mContext->getGlobalCanvas()->setActive(false);
    const auto definition = [this] {
        const Tarn::SceneVisitor& visitor = mScene->getVisitor();
        std::uint32_t h = visitor.viewCache.hash(0);
        for (const Tarn::Node* node : visitor.visitedNodes) {
            h = node->getContentHash(Tarn::computeCrc32Word(h, node->getWorldRevision()));
        }
        return h;
    };
    CountingNode* renderables = add(3);
    renderables->setActive(false);
    const std::vector<utils::Entity>& r = renderables->mContent;
    auto* a = new ShowsGiven(*mContext, Tarn::ENGINE_TYPE_NODE);
    auto* b = new ShowsGiven(*mContext, Tarn::ENGINE_TYPE_NODE);
    a->shows = {r[0]};
    b->shows = {r[1], r[2]};
    a->setParent(mScene->getRoot());
    b->setParent(a);
    auto* later = new ShowsGiven(*mContext, Tarn::ENGINE_TYPE_MODEL);
    auto* earlier = new ShowsGiven(*mContext, Tarn::ENGINE_TYPE_NODE);
    CountingNode* prepared = nullptr;
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
            {"nothing", [] {}},
            {"child moves", [&] { b->setTransform(mat4::translation(double3(0, 2, 0))); }},
            {"parent moves", [&] { a->setTransform(mat4::translation(double3(1, 0, 0))); }},
            {"world origin shifts", [&] { mContext->setWorldOrigin(double3(0, 0, 500)); }},
            {"content changes", [&] { a->shows = {r[2]}; }},
            {"a node of a later type", [&] { later->setParent(mScene->getRoot()); }},
            {"then one of an earlier type", [&] { earlier->setParent(mScene->getRoot()); }},
            {"the order is kept", [&] { earlier->setParent(nullptr); }},
            {"a node to prepare", [&] { prepared = add(1); }},
            {"it goes", [&] { prepared->setActive(false); }},
            {"the child hides", [&] { b->setActive(false); }},
    };
    std::uint32_t stamp = frame();
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        c.change();
        const std::uint32_t changed = frame();
        EXPECT_EQ(changed, definition());
        EXPECT_EQ(frame(), changed); // and holds still
        EXPECT_EQ(changed == stamp, std::string(c.name) == "nothing");
        stamp = changed;
    }
    earlier->destroy();
}

TEST_F(SceneTest, PreparesInAscendingEngineType) {
    std::vector<std::string> log;
    add(0, Tarn::ENGINE_TYPE_DRAWLIST, &log, "canvas-like");
    add(0, Tarn::ENGINE_TYPE_MODEL, &log, "model-like");
    add(0, Tarn::ENGINE_TYPE_NODE, &log, "node");
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"node", "model-like", "canvas-like"}));
}

TEST_F(SceneTest, NodesDestroyedByAPreparationLeaveTheSceneAndTheStamp) {
    // The victim comes first in the preparation order, so it is prepared before its destroyer.
    struct Destroyer : CountingNode {
        using CountingNode::CountingNode;
        void prepare() override {
            CountingNode::prepare();
            if (victim) victim->destroy();
            victim = nullptr;
        }
        Tarn::Node* victim = nullptr;
    };
    CountingNode* victim = add(1, Tarn::ENGINE_TYPE_NODE);
    auto* destroyer = new Destroyer(*mContext, 1, Tarn::ENGINE_TYPE_MODEL);
    destroyer->setParent(mScene->getRoot());
    destroyer->victim = victim;
    const utils::Entity victimContent = victim->mContent[0];
    mNodes = {destroyer};

    const std::uint32_t stamp = frame();
    EXPECT_FALSE(mContext->isAlive(victim));
    EXPECT_FALSE(mScene->getFilamentScene()->hasEntity(victimContent));
    EXPECT_TRUE(shown(*destroyer, *mScene));
    // The frame's stamp already leaves the victim out: the next, unchanged frame keeps it.
    EXPECT_EQ(frame(), stamp);
}

TEST_F(SceneTest, RefillsTheFilamentSceneWithTheVisibleContent) {
    CountingNode* a = add(2);
    CountingNode* b = add(1);
    Tarn::LightEntity light{utils::EntityManager::get().create()};
    auto* plane = new Tarn::ShadowPlane(*mContext);
    mScene->setLight(&light);
    mScene->setShadowPlane(plane);
    frame();
    filament::Scene& scene = *mScene->getFilamentScene();
    EXPECT_TRUE(scene.hasEntity(a->mContent[1]) && scene.hasEntity(b->mContent[0]));
    EXPECT_TRUE(scene.hasEntity(light.entity) && scene.hasEntity(plane->getEntity()));
    EXPECT_EQ(scene.getRenderableCount(), 4u); // three node renderables and the plane

    b->setActive(false);
    frame();
    EXPECT_FALSE(scene.hasEntity(b->mContent[0]));
    EXPECT_TRUE(scene.hasEntity(a->mContent[0]));

    mScene->setLight(nullptr);
    mScene->setShadowPlane(nullptr);
    frame();
    EXPECT_FALSE(scene.hasEntity(light.entity) || scene.hasEntity(plane->getEntity()));
    mScene->clear();
    EXPECT_EQ(scene.getRenderableCount(), 0u);
    utils::EntityManager::get().destroy(light.entity);
}

TEST_F(SceneTest, UpdateHandsMovesAndFacingsToFilament) {
    CountingNode* parent = add();
    auto* child = new CountingNode(*mContext);
    child->setParent(parent);
    mNodes.push_back(child);
    child->setTransform(mat4::translation(double3(0, 0, 1)));
    parent->setTransform(mat4::translation(double3(5, 0, 0)));
    parent->setBillboardMode(1);
    parent->attachTransform();
    child->attachTransform();
    // The camera looks along -X (its back axis is +X), so the facing turns +Z onto +X.
    mScreen->getCamera()->setModelMatrix(
            mat4(mat3::rotation(std::acos(0.0), double3(0, 1, 0)), double3(10, 0, 0)));

    filament::TransformManager& tm = *mContext->getTransformManager();
    const auto filamentPosition = [&tm](const Tarn::Node& node) {
        return tm.getWorldTransform(tm.getInstance(node.getEntity()))[3].xyz;
    };
    const struct {
        const char* name;
        std::function<void()> change;
        double3 parentAt;
    } frames[] = {
            {"first frame", [] {}, {5, 0, 0}},
            {"parent moves",
             [&] { parent->setTransform(mat4::translation(double3(-2, 0, 3))); },
             {-2, 0, 3}},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.name);
        f.change();
        frame();
        const double3 childAt = f.parentAt + double3(1, 0, 0);
        EXPECT_LT(distance(child->getWorldTransform()[3].xyz, childAt), 1e-12);
        EXPECT_LT(distance(double3(filamentPosition(*child)), childAt), 1e-5);
        EXPECT_LT(distance(double3(filamentPosition(*parent)), f.parentAt), 1e-6);
    }
}

TEST_F(SceneTest, VisibleLayersSelectNodesAndTheGlobalCanvas) {
    CountingNode* layer0 = add();
    CountingNode* layer1 = add();
    layer0->setVisibilityMask(0x01FFFFFFu);
    layer1->setVisibilityMask(0x02FFFFFFu);
    Tarn::DrawList* global = mContext->getGlobalCanvas();

    frame();
    EXPECT_TRUE(shown(*layer0, *mScene) && shown(*layer1, *mScene));
    EXPECT_TRUE(global->hasFlags(Tarn::Base::FLAG_PREPARED));

    mScene->setVisibleLayers(0, 0x01); // hide layer 0, keep the others
    EXPECT_EQ(mScene->getVisibleLayers(), 0xFE);
    frame();
    EXPECT_FALSE(shown(*layer0, *mScene));
    EXPECT_TRUE(shown(*layer1, *mScene));

    mScene->setVisibleLayers(0, 0xFF); // no layer at all
    frame();
    EXPECT_FALSE(shown(*layer0, *mScene) || shown(*layer1, *mScene));
    EXPECT_FALSE(global->hasFlags(Tarn::Base::FLAG_PREPARED));

    mScene->setVisibleLayers(0x02, 0x02);
    EXPECT_EQ(mScene->getVisibleLayers(), 0x02);
}

TEST_F(SceneTest, ChangeStampHoldsStillAndFollowsEveryChange) {
    CountingNode* node = add();
    Tarn::Camera& camera = *mScreen->getCamera();
    auto* skybox = new Tarn::Skybox(*mContext);
    mScene->setSkybox(skybox);
    frame();

    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
            {"camera moves", [&] { camera.setModelMatrix(mat4::translation(double3(0, 1, 5))); }},
            {"node moves", [&] { node->setTransform(mat4::translation(double3(2, 0, 0))); }},
            // What Filament draws moves although no local transform changed.
            {"world origin shifts", [&] { mContext->setWorldOrigin(double3(1000, 0, 0)); }},
            {"node hides", [&] { node->setActive(false); }},
            {"node shows again", [&] { node->setActive(true); }},
            {"node added", [&] { add(); }},
            {"viewport resized", [&] { mScreen->setViewport(0, 0, 640, 400); }},
            {"screen scale", [&] { mScreen->setScreenScale(2.0f); }},
            {"sky colour", [&] { skybox->setColor(0.2f, 0.4f, 0.6f, 1.0f); }},
            {"layers hide everything", [&] { mScene->setVisibleLayers(0, 0xFF); }},
    };
    std::uint32_t stamp = frame();
    EXPECT_EQ(frame(), stamp);
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        c.change();
        const std::uint32_t changed = frame();
        EXPECT_NE(changed, stamp);
        EXPECT_EQ(frame(), changed); // and holds still again
        stamp = changed;
    }
    mScene->setSkybox(nullptr);
    mScreen->setActive(false);
    EXPECT_EQ(frame(), 0u);
}

// A texture resource over a Filament texture it owns, optionally with "sh" data.
class TextureResource : public Tarn::Resource {
public:
    TextureResource(filament::Engine& engine, bool cube, const float* sh = nullptr)
        : mEngine(engine) {
        mTexture = filament::Texture::Builder()
                           .width(1)
                           .height(1)
                           .levels(1)
                           .sampler(cube ? filament::Texture::Sampler::SAMPLER_CUBEMAP
                                         : filament::Texture::Sampler::SAMPLER_2D)
                           .format(filament::Texture::InternalFormat::RGBA8)
                           .build(engine);
        if (sh) std::memcpy(mSh, sh, sizeof(mSh));
        mHasSh = sh != nullptr;
    }
    ~TextureResource() override { mEngine.destroy(mTexture); }
    Tarn::ResourceKind getKind() const override { return Tarn::ResourceKind::TEXTURE; }
    filament::Texture* getTexture() const override { return mTexture; }
    std::size_t getNamedDataSize(const char* key) const override {
        return mHasSh && std::strcmp(key, "sh") == 0 ? sizeof(mSh) : 0;
    }
    void* getNamedData(const char* key, void* out) const override {
        if (!mHasSh || std::strcmp(key, "sh") != 0) return nullptr;
        std::memcpy(out, mSh, sizeof(mSh));
        return out;
    }

private:
    filament::Engine& mEngine;
    filament::Texture* mTexture;
    float mSh[27] = {};
    bool mHasSh = false;
};

TEST_F(SceneTest, SkyboxColourAndTextures) {
    filament::Engine& engine = *mContext->getEngine();
    auto* coloured = new Tarn::Skybox(*mContext);
    coloured->setColor(0.5f, 0.25f, 0.75f, 1.0f);
    filament::Skybox* built = coloured->getFilamentSkybox();
    ASSERT_NE(built, nullptr);
    coloured->setColor(0.5f, 0.25f, 0.75f, 1.0f);
    coloured->setColor(0.1f, 0.2f, 0.3f, 1.0f);
    EXPECT_EQ(coloured->getFilamentSkybox(), built); // recoloured, not rebuilt
    EXPECT_EQ(coloured->getColor(), float4(0.1f, 0.2f, 0.3f, 1.0f));

    // A 2-D texture is no sky: nothing is built, nothing breaks.
    auto* flat = new Tarn::Skybox(*mContext);
    flat->setResource(new TextureResource(engine, false));
    EXPECT_EQ(flat->getFilamentSkybox(), nullptr);
    mScene->setSkybox(flat);
    frame();

    auto* cube = new Tarn::Skybox(*mContext);
    auto* texture = new TextureResource(engine, true);
    cube->setResource(texture);
    ASSERT_NE(cube->getFilamentSkybox(), nullptr);
    EXPECT_EQ(cube->getFilamentSkybox()->getTexture(), texture->getTexture());
    EXPECT_TRUE(cube->hasFlags(Tarn::Base::FLAG_FROM_RESOURCE));
    mScene->setSkybox(cube);
    frame();
    mScene->setSkybox(nullptr);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
TEST_F(SceneTest, ImageBasedLightTakesReflectionsAndSphericalHarmonics) {
    filament::Engine& engine = *mContext->getEngine();
    const float sh[27] = {1.75f, 1.5f,  1.0f,  0.9f,   0.8f,   0.55f, 1.35f, 1.15f, 0.75f,
                          -1.0f, -0.8f, -0.5f, -0.15f, -0.1f,  -0.1f, 0.2f,  0.15f, 0.1f,
                          0.0f,  0.0f,  0.0f,  -0.2f,  -0.15f, -0.1f, 0.0f,  0.0f,  0.0f};
    const float3 direction = normalize(float3(0.3f, 1.0f, 0.2f));
    const float4 expected = filament::IndirectLight::getColorEstimate(
            reinterpret_cast<const float3*>(sh), direction);

    auto* lit = new Tarn::IBL(*mContext);
    auto* resource = new TextureResource(engine, true, sh);
    lit->setResource(resource);
    ASSERT_NE(lit->getIndirectLight(), nullptr);
    EXPECT_EQ(lit->getIndirectLight()->getIntensity(), 30000.0f);
    EXPECT_EQ(lit->getIndirectLight()->getReflectionsTexture(), resource->getTexture());
    ASSERT_FALSE(std::isnan(expected.x));
    EXPECT_EQ(lit->getIndirectLight()->getColorEstimate(direction), expected);

    // Without "sh" data the light has no irradiance of those coefficients.
    auto* bare = new Tarn::IBL(*mContext);
    bare->setResource(new TextureResource(engine, true));
    ASSERT_NE(bare->getIndirectLight(), nullptr);
    EXPECT_NE(bare->getIndirectLight()->getColorEstimate(direction), expected);

    // A shared resource survives its light.
    auto* shared = new TextureResource(engine, true);
    auto* user = new Tarn::IBL(*mContext);
    user->addFlags(Tarn::Base::FLAG_SHARED_RESOURCE);
    user->setResource(shared);
    user->destroy();
    EXPECT_NE(shared->getTexture(), nullptr);
    delete shared;

    mScene->setIBL(lit);
    frame();
    mScene->setIBL(nullptr);
}
#pragma GCC diagnostic pop

TEST(RandomColor, DrawsFiveNumbersAndWalksTheBaseColours) {
    Tarn::randomColor(); // the first call of the process also seeds the counter
    const auto draws = [](unsigned seed, int count) {
        std::srand(seed);
        std::vector<int> values;
        for (int i = 0; i < count; ++i) values.push_back(std::rand());
        return values;
    };
    const unsigned seed = 1234;
    const std::vector<int> sequence = draws(seed, 12);

    std::srand(seed);
    std::uint8_t first[4], second[4];
    Tarn::randomColorBytes(first);
    const std::uint32_t packed = Tarn::randomColor();
    std::memcpy(second, &packed, 4);      // red in the low byte on this little-endian machine
    EXPECT_EQ(std::rand(), sequence[10]); // two calls used ten draws

    // Saturation 0.45-0.6 at full value: the largest channel is 255, the smallest 102-141.
    for (const std::uint8_t* c : {first, second}) {
        EXPECT_EQ(c[3], 255);
        EXPECT_EQ(std::max({c[0], c[1], c[2]}), 255);
        const int least = std::min({c[0], c[1], c[2]});
        EXPECT_GE(least, 102);
        EXPECT_LE(least, 141);
    }

    // Take the random shift (first draw) and jitter (third draw) back out of each hue: what is
    // left is the hue of a base colour, and the two calls use consecutive base colours.
    const double baseHues[10] = {1.0 / 18, 8.0 / 9, 0.75,    2.0 / 3,  5.0 / 9,
                                 5.0 / 12, 1.0 / 9, 2.0 / 9, 1.0 / 24, 0.5};
    const auto hueOf = [](const std::uint8_t* c) {
        const double r = c[0], g = c[1], b = c[2];
        const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
        double h = mx == r ? (g - b) / d : mx == g ? 2.0 + (b - r) / d : 4.0 + (r - g) / d;
        h /= 6.0;
        return h < 0 ? h + 1.0 : h;
    };
    const auto baseIndex = [&](const std::uint8_t* c, int r0Draw, int u1Draw) {
        const double r0 = double(sequence[r0Draw]) / RAND_MAX;
        const double u1 = double(sequence[u1Draw]) / RAND_MAX;
        double h = hueOf(c) - r0 - (-0.02 + 0.04 * u1);
        h -= std::floor(h);
        int best = -1;
        double bestDistance = 1.0;
        for (int i = 0; i < 10; ++i) {
            const double d = std::min(std::abs(h - baseHues[i]), 1.0 - std::abs(h - baseHues[i]));
            if (d < bestDistance) bestDistance = d, best = i;
        }
        EXPECT_LT(bestDistance, 0.005);
        return best;
    };
    const int a = baseIndex(first, 0, 2);
    const int b = baseIndex(second, 5, 7);
    EXPECT_EQ(b, (a + 1) % 10);
}

} // namespace
