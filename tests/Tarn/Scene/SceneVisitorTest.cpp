/*
 * Checks what one traversal of a node tree does for a screen: which nodes it reaches, when it
 * updates and prepares them, which entities it gathers and how it turns billboarded nodes toward
 * the camera. The visitor tests build a small tree, run it through the fixture's pass helper or a
 * screen's own update, and read the outcome from the returned set, the visitor's lists or the
 * nodes themselves. The last test uses no visitor and checks the collector on a tree of its own.
 */
#include "SceneTestNodes.h"

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/RenderableInstance.h"
#include "Tarn/Scene/RenderableInstanceCollector.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"

#include <filament/RenderableManager.h>
#include <math/mat3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace {

using namespace filament::math;
using TarnTest::CountingNode;

class SceneVisitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The no-op backend draws nothing, so the tests need neither a window nor a GPU.
        mContext = std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
        mScreen = new Tarn::Screen(*mContext, nullptr);
        mScreen->setViewport(0, 0, 200, 100);
        // The near plane is 0.2 wide and 0.1 high, the same 2:1 shape as the 200 by 100 viewport.
        mScreen->getCamera()->setProjection(0, -0.1, 0.1, -0.05, 0.05, 0.1, 100.0);
        mVisitor = std::make_unique<Tarn::SceneVisitor>(*mContext);
    }
    void TearDown() override {
        // The visitor was built on the context, so it has to go first.
        mVisitor.reset();
        mContext.reset();
    }

    // The nodes of a tree that one pass of the visitor for a screen visits.
    std::set<Tarn::Node*> pass(Tarn::Screen& screen, Tarn::Node& root) {
        // begin() ties the visitor to the screen before the tree is walked. The result is copied
        // into a set, so it survives the next pass, but visiting order and repeat visits can't be
        // seen in it.
        mVisitor->begin(screen);
        root.accept(*mVisitor);
        return {mVisitor->visitedNodes.begin(), mVisitor->visitedNodes.end()};
    }

    // The facing rotation a node got, as its linear part.
    static mat3 facing(const Tarn::Node& node) { return node.getFacingTransform().upperLeft(); }

    void setCamera(const double3& back, const double3& up) {
        const double3 b = normalize(back);
        const double3 u = normalize(up);
        // The columns are the camera's right, up and back axes, with the camera at the origin.
        // Nothing here makes up perpendicular to back, so callers must pass a perpendicular pair,
        // such as (1, 1, 1) and (-1, 2, -1), whose dot product is 0.
        mScreen->getCamera()->setModelMatrix(mat4(mat3(cross(u, b), u, b), double3(0.0)));
    }

    std::unique_ptr<Tarn::Context> mContext;
    Tarn::Screen* mScreen = nullptr;
    std::unique_ptr<Tarn::SceneVisitor> mVisitor;
};

TEST_F(SceneVisitorTest, ThreePartMaskSelectsScreensAndGroupMembers) {
    // Screen A is a group root (screen 0, member 0), B a second member of its group (screen 0,
    // member 1), C a root of its own (screen 1, member 0).
    Tarn::Screen& a = *mScreen;
    Tarn::Screen& b = *a.createShared();
    Tarn::Screen& c = *new Tarn::Screen(*mContext, nullptr);
    // The masks below are written for exactly these indices, so stop here if they come out
    // differently.
    ASSERT_EQ(b.getGroupIndex(), 1);
    ASSERT_EQ(c.getScreenIndex(), 1);
    c.setViewport(0, 0, 10, 10);

    Tarn::Node& root = *new Tarn::Node(*mContext);
    // The low 16 bits select screens, the next 8 group members and the top 8 layers, and a node is
    // visited only if all three parts match. For 0xFF02FFFF the member byte has just bit 1 set,
    // which fits B (member 1) but neither A nor C (both member 0).
    const struct {
        std::uint32_t mask;
        bool inA, inB, inC;
    } cases[] = {
            {0xFFFFFFFFu, true, true, true},    {0x00FFFFFFu, false, false, false}, // no layer
            {0xFF00FFFFu, false, false, false}, // no group member
            {0xFFFF0000u, false, false, false}, // no screen
            {0xFFFF0001u, true, true, false},   // screen 0 only
            {0xFFFF0002u, false, false, true},  // screen 1 only
            {0xFF01FFFFu, true, false, true},   // first members only
            {0xFF02FFFFu, false, true, false},  // second members only
    };
    std::vector<Tarn::Node*> nodes;
    // Inside this loop c is a table row and hides the screen c; the passes after it use the screen
    // again.
    for (const auto& c : cases) {
        Tarn::Node* node = new Tarn::Node(*mContext);
        node->setVisibilityMask(c.mask);
        node->setParent(&root);
        nodes.push_back(node);
    }
    const auto inA = pass(a, root), inB = pass(b, root), inC = pass(c, root);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << std::hex << cases[i].mask);
        EXPECT_EQ(inA.count(nodes[i]) == 1, cases[i].inA);
        EXPECT_EQ(inB.count(nodes[i]) == 1, cases[i].inB);
        EXPECT_EQ(inC.count(nodes[i]) == 1, cases[i].inC);
    }
}

TEST_F(SceneVisitorTest, IndicesBeyondTheMaskAdmitNothing) {
    // Screens 0-16 and nine members of the first group: screen 16 and member 8 have no bit.
    std::vector<Tarn::Screen*> screens{mScreen};
    while (screens.size() < 17) screens.push_back(new Tarn::Screen(*mContext, nullptr));
    std::vector<Tarn::Screen*> members{mScreen};
    while (members.size() < 9) members.push_back(mScreen->createShared());
    Tarn::Node& root = *new Tarn::Node(*mContext);
    for (auto* s : screens) s->setViewport(0, 0, 10, 10);
    for (auto* s : members) s->setViewport(0, 0, 10, 10);

    // Only the root can be visited, so the size is 1 or 0. Screen 15 and member 7 use the last bit
    // of their parts; one index further, a plain shift would reach into the neighbouring part of
    // the mask.
    EXPECT_EQ(pass(*screens[15], root).size(), 1u);
    EXPECT_TRUE(pass(*screens[16], root).empty());
    EXPECT_EQ(pass(*members[7], root).size(), 1u);
    EXPECT_TRUE(pass(*members[8], root).empty());
}

TEST_F(SceneVisitorTest, InactiveSubtreesAreSkippedAndContentGathered) {
    Tarn::Node& root = *new Tarn::Node(*mContext);
    auto* shown = new CountingNode(*mContext, 2);
    auto* hidden = new CountingNode(*mContext, 1);
    auto* underHidden = new CountingNode(*mContext, 1);
    shown->setParent(&root);
    hidden->setParent(&root);
    underHidden->setParent(hidden);
    hidden->setActive(false);

    // underHidden is itself active, so it can be left out only because its parent is. The counters
    // and the entity list are checked before the second pass below, which uses the same nodes and
    // visitor.
    const auto visited = pass(*mScreen, root);
    EXPECT_EQ(visited, (std::set<Tarn::Node*>{&root, shown}));
    EXPECT_EQ(shown->updates, 1);
    EXPECT_EQ(hidden->updates + underHidden->updates, 0);
    EXPECT_EQ(mVisitor->contentEntities, shown->mContent);

    // A node's update may keep the visitor out of its children.
    struct Closing : CountingNode {
        using CountingNode::CountingNode;
        void update(float, Tarn::SceneVisitor& v) override { v.skipChildren = 1; }
    };
    auto* closing = new Closing(*mContext, 0);
    closing->setParent(&root);
    auto* child = new CountingNode(*mContext, 0);
    child->setParent(closing);
    const auto again = pass(*mScreen, root);
    // The node that closes its subtree still counts as visited; just its child is missing.
    EXPECT_TRUE(again.count(closing));
    EXPECT_FALSE(again.count(child));
    // The request is used up within the pass, so it can't carry over to nodes visited later.
    EXPECT_EQ(mVisitor->skipChildren, 0);
}

TEST_F(SceneVisitorTest, PreparedNodesUpdateOnlyWhenAskedToUpdateInEveryScene) {
    Tarn::Screen& second = *mScreen->createShared();
    second.setViewport(0, 0, 10, 10);
    // The nodes hang under the scene's own root because the screen's update walks its scene, not a
    // tree handed to it.
    Tarn::Node& root = *mScreen->getScene()->getRoot();
    auto* once = new CountingNode(*mContext, 0);
    auto* everyScene = new CountingNode(*mContext, 0);
    everyScene->addFlags(Tarn::Base::FLAG_UPDATE_EVERY_SCENE);
    once->setParent(&root);
    everyScene->setParent(&root);

    mScreen->update(); // the group root updates both members' passes
    // Two passes give once 1 + 0 updates and everyScene 1 + 1. The flag affects updates only: both
    // nodes are prepared a single time.
    EXPECT_EQ(once->updates, 1);
    EXPECT_EQ(everyScene->updates, 2);
    EXPECT_EQ(once->prepares, 1);
    EXPECT_EQ(everyScene->prepares, 1);
}

TEST_F(SceneVisitorTest, FacingModesTurnTheNodeTowardTheCamera) {
    const double s = std::sqrt(0.5);
    // Mode 1 turns +Z to the back vector flattened onto XZ, so (1, 1, 1) gives (s, 0, s). Mode 2
    // turns -Y to it flattened onto XY, and mode 3 points -Z straight along it. When flattening
    // leaves nothing, the camera's up vector decides: looking down gives -up, looking up gives
    // +up.
    const struct {
        const char* name;
        std::uint8_t mode;
        double3 back, up;
        double3 axis;     // the node axis that must end up pointing ...
        double3 expected; // ... here
    } cases[] = {
            {"about Y", 1, {1, 1, 1}, {-1, 2, -1}, {0, 0, 1}, {s, 0, s}},
            {"about Y, looking down", 1, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}},
            {"about Y, looking up", 1, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}},
            {"about Z", 2, {1, 0, 1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}},
            {"about Z, looking along Z", 2, {0, 0, 1}, {0, 1, 0}, {0, -1, 0}, {0, -1, 0}},
            {"full", 3, {1, 2, 3}, {0, 3, -2}, {0, 0, -1}, normalize(double3(1, 2, 3))},
            {"full, camera behind", 3, {0, 0, 1}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}},
            {"full, camera in front", 3, {0, 0, -1}, {0, 1, 0}, {0, 0, -1}, {0, 0, -1}},
    };
    Tarn::Node& node = *new Tarn::Node(*mContext);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setCamera(c.back, c.up);
        node.setBillboardMode(c.mode);
        pass(*mScreen, node);
        const mat3 r = facing(node);
        EXPECT_NEAR(distance(r * c.axis, c.expected), 0.0, 1e-9);
        EXPECT_NEAR(std::abs(dot(r[0], cross(r[1], r[2]))), 1.0, 1e-9); // a rotation
        EXPECT_FALSE(node.hasFlags(Tarn::Base::FLAG_FACING_DIRTY));
    }

    // Back to no facing: the node entity returns to the identity.
    node.setBillboardMode(0);
    pass(*mScreen, node);
    // This comparison is exact, so the transform must be reset and not merely computed close to
    // the identity.
    EXPECT_EQ(node.getFacingTransform(), mat4());
}

TEST_F(SceneVisitorTest, FacingKeepsTheNodesOwnRotationAndScale) {
    Tarn::Node& node = *new Tarn::Node(*mContext);
    // The uneven scale makes the order of the factors matter. With a plain R in the node entity,
    // the drawn Z column would be (2, 0, 0) instead of about (0.478, -0.148, 0).
    const mat3 l = mat3::rotation(0.3, double3(1, 0, 0)) * mat3(double3(2.0, 1.0, 0.5));
    node.setTransform(mat4(l, double3(5, 6, 7)));
    node.setBillboardMode(1);
    setCamera({1, 0, 0}, {0, 1, 0});
    // The camera's back is +X, so mode 1 has to turn +Z by 90 degrees about Y, which is the
    // acos(0) used below.
    pass(*mScreen, node);
    // Drawn as translation * R * L: the node entity carries L^-1 * R * L.
    const mat3 r = mat3::rotation(std::acos(0.0), double3(0, 1, 0));
    const mat3 drawn = l * facing(node);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(distance(drawn[i], (r * l)[i]), 0.0, 1e-9);
}

TEST_F(SceneVisitorTest, FacingIsRecomputedOnlyWhenSomethingChanged) {
    Tarn::Node& node = *new Tarn::Node(*mContext);
    node.setBillboardMode(3);
    setCamera({0, 0, 1}, {0, 1, 0});
    pass(*mScreen, node);
    const mat4 turned = node.getFacingTransform();

    // No facing mode yields this translation, so it shows whether a pass wrote the transform: it
    // survives if the pass skipped the node and is gone if the facing was computed again.
    const mat4 marker = mat4::translation(double3(9, 9, 9));
    node.setFacingTransform(marker);
    pass(*mScreen, node); // same camera, nothing dirty
    EXPECT_EQ(node.getFacingTransform(), marker);

    node.addFlags(Tarn::Base::FLAG_TRANSFORM_CHANGED);
    pass(*mScreen, node);
    EXPECT_EQ(node.getFacingTransform(), turned);
    // The pass must clear the flag, or the node would be recomputed every time.
    EXPECT_FALSE(node.hasFlags(Tarn::Base::FLAG_TRANSFORM_CHANGED));

    node.setFacingTransform(marker);
    setCamera({0, 1, 1}, {0, 1, -1}); // the camera moved
    pass(*mScreen, node);
    EXPECT_NE(node.getFacingTransform(), marker);
}

TEST_F(SceneVisitorTest, CollectorGathersRenderableInstances) {
    auto* parent = new CountingNode(*mContext, 2);
    auto* child = new CountingNode(*mContext, 1);
    auto* plain = new CountingNode(*mContext, 0);
    child->setParent(parent);
    plain->setParent(parent);
    child->setActive(false); // the collector does not look at the active flag

    const Tarn::ModelInstance own = Tarn::RenderableInstanceCollector::collect(*parent, false);
    EXPECT_EQ(own.instances.size(), 2u);
    const Tarn::ModelInstance all = Tarn::RenderableInstanceCollector::collect(*parent, true);
    // Two from the parent, one from the inactive child and none from plain.
    ASSERT_EQ(all.instances.size(), 3u);

    all.setCastShadows(true);
    // The first argument selects the bits to change and the second gives their values.
    all.setLayerMask(0x0F, 0x05);
    for (const utils::Entity entity :
         {parent->mContent[0], parent->mContent[1], child->mContent[0]}) {
        // Reading through a new instance made from the entity shows that the setters reached the
        // engine's component, not just the collected list.
        const Tarn::RenderableInstance instance(*mContext, entity);
        EXPECT_TRUE(instance.isShadowCaster());
        EXPECT_EQ(all.manager->getLayerMask(instance.instance), 0x05);
        EXPECT_EQ(instance.getBounds().halfExtent, double3(1.0));
    }
    own.setLayerMask(0xF0, 0xA0); // only the upper half changes
    const Tarn::RenderableInstance first(*mContext, parent->mContent[0]);
    // The mask was 0x05; keeping its lower half and writing 0xA0 to the upper gives 0xA5.
    EXPECT_EQ(all.manager->getLayerMask(first.instance), 0xA5);

    // An entity without a renderable is a null instance that the setters skip.
    const Tarn::RenderableInstance none(*mContext, utils::EntityManager::get().create());
    EXPECT_FALSE(none.instance);
    none.setCastShadows(true);
    EXPECT_FALSE(none.isShadowCaster());
    EXPECT_EQ(none.getPrimitiveCount(), 0u);
}

} // namespace
