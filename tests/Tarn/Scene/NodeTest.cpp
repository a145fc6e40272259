#include "Tarn/Scene/Node.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Scene/NodeTable.h"
#include "Tarn/Scene/SceneGraphVisitor.h"
#include "Core/LogCapture.h"

#include <filament/TransformManager.h>
#include <math/mat4.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include <string>
#include <vector>

using namespace Tarn;
using filament::math::double3;
using filament::math::double4;
using filament::math::float3;
using filament::math::mat4;
using filament::math::mat4f;

namespace {

// Records the visits of a walk; optionally stops the descent below one node.
struct Recorder : SceneGraphVisitor {
    using SceneGraphVisitor::SceneGraphVisitor;
    bool visit(Node& node) override {
        visited.push_back(&node);
        depths.push_back(depth);
        return &node != leaf;
    }
    std::vector<Node*> visited;
    std::vector<std::uint32_t> depths;
    const Node* leaf = nullptr;
};

struct BoundedNode : Node {
    BoundedNode(Context& context, Box bounds) : Node(context), bounds(bounds) {}
    Box getLocalBounds() const override { return bounds; }
    Box bounds;
};

struct ContentNode : Node {
    explicit ContentNode(Context& context) : Node(context) {
        content[0] = utils::Entity::import(11);
        content[1] = utils::Entity::import(42);
    }
    const utils::Entity* getContent() const override { return content; }
    std::size_t getContentCount() const override { return 2; }
    utils::Entity content[2];
};

class NodeTest : public ::testing::Test {
protected:
    Node* make(const char* name) {
        auto* node = new Node(context);
        node->setName(name);
        return node;
    }

    std::vector<Node*> children(const Node& node, std::size_t room = 8) {
        std::vector<Node*> out(room, reinterpret_cast<Node*>(1));
        node.getChildren(out.data(), out.size());
        return out;
    }

    std::vector<std::string> walk(Node& start, std::uint32_t mask = 0xFFFFFFFFu) {
        Recorder recorder(2, mask, 0);
        start.accept(recorder);
        std::vector<std::string> names;
        for (Node* node : recorder.visited) {
            names.emplace_back(node->getName());
        }
        return names;
    }

    // What Filament holds as the world transform of the node entity.
    mat4f filamentWorld(const Node& node) {
        filament::TransformManager& tm = *context.getTransformManager();
        return tm.getWorldTransform(tm.getInstance(node.getEntity()));
    }

    Context context{nullptr, Context::BACKEND_NOOP};
};

} // namespace

TEST_F(NodeTest, NewNodeIsAnActiveParentlessNodeOfTypeSixteen) {
    Node* node = new Node(context);
    EXPECT_EQ(node->getTypeId(), ENGINE_TYPE_NODE);
    EXPECT_EQ(node->getFlags(), Base::FLAG_ACTIVE);
    EXPECT_EQ(node->getVisibilityMask(), 0xFFFFFFFFu);
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_EQ(node->getChildCount(), 0u);
    EXPECT_EQ(node->getName(), nullptr);
    node->setName("lamp");
    EXPECT_STREQ(node->getName(), "lamp");

    // The node entity has no Filament transform until something is hung on it; then it hangs
    // below the anchor of its cell (a transform root), not below the parent node, placed where
    // the node is.
    Node* parent = new Node(context);
    node->setParent(parent);
    parent->setTransform(mat4::translation(double3{2.0, 0.0, 0.0}));
    context.commitTransforms();
    filament::TransformManager& tm = *context.getTransformManager();
    EXPECT_FALSE(tm.getInstance(node->getEntity()));
    node->attachTransform();
    node->attachTransform(); // a second call changes nothing
    ASSERT_TRUE(tm.getInstance(node->getEntity()));
    const utils::Entity anchor = tm.getParent(tm.getInstance(node->getEntity()));
    EXPECT_EQ(anchor, context.getNodeTable()->getAnchorEntity(NodeTable::getInstance(*node)));
    ASSERT_FALSE(anchor.isNull());
    EXPECT_TRUE(tm.getParent(tm.getInstance(anchor)).isNull());
    EXPECT_EQ(context.getNodeTable()->getAnchorCount(), 1u);
    EXPECT_EQ(filamentWorld(*node)[3].xyz, float3(2.0f, 0.0f, 0.0f));
    EXPECT_FALSE(tm.getInstance(parent->getEntity()));
}

TEST_F(NodeTest, ChildrenComeNewestFirstAndTheWalkVisitsThemInAttachmentOrder) {
    Node* p = make("P");
    Node* a = make("A");
    Node* b = make("B");
    Node* c = make("C");
    Node* a1 = make("A1");
    for (Node* child : {a, b, c}) {
        child->setParent(p);
    }
    a1->setParent(a);

    EXPECT_EQ(p->getChildCount(), 3u);
    const std::vector<Node*> listed = children(*p, 5);
    EXPECT_EQ(listed, (std::vector<Node*>{c, b, a, nullptr, nullptr}));
    EXPECT_EQ(children(*p, 2), (std::vector<Node*>{c, b}));
    EXPECT_EQ(a->getParent(), p);
    EXPECT_EQ(walk(*p), (std::vector<std::string>{"P", "A", "A1", "B", "C"}));

    Recorder depths;
    p->accept(depths);
    EXPECT_EQ(depths.depths, (std::vector<std::uint32_t>{0, 1, 2, 1, 1}));

    // Setting the current parent again changes no link.
    a->setParent(p);
    EXPECT_EQ(children(*p, 3), (std::vector<Node*>{c, b, a}));

    // Moving a child puts it at the head of its new parent's children.
    c->setParent(a);
    EXPECT_EQ(children(*a, 2), (std::vector<Node*>{c, a1}));
    EXPECT_EQ(walk(*p), (std::vector<std::string>{"P", "A", "A1", "C", "B"}));

    // Detaching.
    a->setParent(nullptr);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(walk(*p), (std::vector<std::string>{"P", "B"}));
}

TEST_F(NodeTest, WideTreesAndWalksInsideVisitsKeepTheOrder) {
    // More children than the walk keeps on the call stack, so its stack spills to the heap.
    Node* root = new Node(context);
    std::vector<Node*> expected{root};
    for (int i = 0; i < 1000; ++i) {
        Node* child = new Node(context);
        child->setParent(root);
        expected.push_back(child);
        if (i % 100 == 0) {
            Node* grandchild = new Node(context);
            grandchild->setParent(child);
            expected.push_back(grandchild);
        }
    }
    Node* other = make("other");
    make("under other")->setParent(other);

    // A visit of the middle child walks another tree: both walks keep their own places.
    struct Nesting : Recorder {
        bool visit(Node& node) override {
            if (&node == middle) inner->accept(innerRecorder);
            return Recorder::visit(node);
        }
        Node* middle = nullptr;
        Node* inner = nullptr;
        Recorder innerRecorder;
    } recorder;
    recorder.middle = expected[500];
    recorder.inner = other;
    root->accept(recorder);
    EXPECT_EQ(recorder.visited, expected);
    ASSERT_EQ(recorder.innerRecorder.visited.size(), 2u);
    EXPECT_EQ(recorder.innerRecorder.visited[0], other);
    EXPECT_EQ(recorder.depths.back(), 1u);
}

TEST_F(NodeTest, WalkAppliesTheThreePartMaskAndStopsWhereTheVisitorSaysSo) {
    Node* root = make("root");
    Node* layerless = make("layerless");
    Node* screen0 = make("screen0");
    Node* below = make("below");
    layerless->setParent(root);
    screen0->setParent(root);
    below->setParent(layerless);
    layerless->setVisibilityMask(0x00FFFFFFu); // no layer bit: never visited, nor its subtree
    screen0->setVisibilityMask(0xFFFF0001u);   // screen 0 only

    const struct {
        std::uint32_t mask;
        std::vector<std::string> expected;
    } cases[] = {
            {0xFFFFFFFFu, {"root", "screen0"}},
            {0xFFFF0001u, {"root", "screen0"}},
            {0xFFFF0002u, {"root"}},
            {0x00FFFFFFu, {}},
            {0xFF00FFFFu, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(walk(*root, c.mask), c.expected) << std::hex << c.mask;
    }

    // maskA | maskB is what counts.
    Recorder split(2, 0x01000000u, 0x00010001u);
    root->accept(split);
    EXPECT_EQ(split.visited.size(), 2u);

    // A visit that returns false keeps the walk out of that subtree only.
    layerless->setVisibilityMask(0xFFFFFFFFu);
    Recorder stop;
    stop.leaf = layerless;
    root->accept(stop);
    EXPECT_EQ(stop.visited, (std::vector<Node*>{root, layerless, screen0}));
}

TEST_F(NodeTest, RemovingRowsKeepsEveryLinkOfTheMovedRow) {
    NodeTable& table = *context.getNodeTable();
    Node* p = make("P");
    Node* x = make("X");
    Node* a = make("A");
    Node* b = make("B");
    Node* k1 = make("K1");
    Node* k2 = make("K2");
    Node* m = make("M"); // the last row: a middle child with children of its own
    a->setParent(p);
    m->setParent(p);
    b->setParent(p);
    k1->setParent(m);
    k2->setParent(m);
    const auto rowOfX = table.getInstance(*x);
    const auto rows = table.size();

    // Destroying the last row moves nothing.
    Node* last = make("last");
    last->destroy();
    EXPECT_EQ(table.size(), rows);
    EXPECT_EQ(table.getInstance(*m), rows - 1);

    x->destroy();
    EXPECT_EQ(table.size(), rows - 1);
    EXPECT_EQ(table.getInstance(*m), rowOfX);
    EXPECT_EQ(children(*p, 3), (std::vector<Node*>{b, m, a}));
    EXPECT_EQ(children(*m, 2), (std::vector<Node*>{k2, k1}));
    EXPECT_EQ(k1->getParent(), m);
    EXPECT_EQ(m->getParent(), p);
    EXPECT_EQ(walk(*p), (std::vector<std::string>{"P", "A", "M", "K1", "K2", "B"}));

    // A destroyed parent leaves its children parentless; they stay usable.
    m->destroy();
    EXPECT_EQ(k1->getParent(), nullptr);
    EXPECT_EQ(k2->getParent(), nullptr);
    EXPECT_EQ(children(*p, 2), (std::vector<Node*>{b, a}));
    k1->setParent(b);
    EXPECT_EQ(walk(*p), (std::vector<std::string>{"P", "A", "B", "K1"}));
    EXPECT_EQ(walk(*k2), (std::vector<std::string>{"K2"}));
}

TEST_F(NodeTest, ParentInsideTheOwnSubtreeIsRefused) {
    Node* a = make("A");
    Node* b = make("B");
    Node* c = make("C");
    b->setParent(a);
    c->setParent(b);
    c->setParent(c);
    a->setParent(c);
    a->setParent(a);
    EXPECT_EQ(c->getParent(), b);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(walk(*a), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(NodeTest, TransformsKeepDoublePrecisionFarFromTheOrigin) {
    const double3 where{1234567.891, 0.1, -7654321.123};
    Node* node = new Node(context);
    node->attachTransform();
    node->setTransform(mat4::translation(where));
    EXPECT_EQ(node->getTransform()[3].xyz, where);

    // World transforms are those of the last commit.
    EXPECT_EQ(node->getWorldTransform(), mat4(1.0));
    context.commitTransforms();
    EXPECT_EQ(node->getWorldTransform()[3].xyz, where);

    // Filament gets floats relative to the world origin: millimetres survive.
    context.setWorldOrigin({1234567.0, 0.0, -7654321.0});
    context.commitTransforms();
    const float3 shifted = filamentWorld(*node)[3].xyz;
    EXPECT_NEAR(shifted.x, 0.891, 1e-4);
    EXPECT_NEAR(shifted.y, 0.1, 1e-4);
    EXPECT_NEAR(shifted.z, -0.123, 1e-4);
    EXPECT_EQ(node->getWorldTransform()[3].xyz, where);

    // A child 1 mm away from its far parent stays 1 mm away.
    Node* child = new Node(context);
    child->attachTransform();
    child->setParent(node);
    child->setTransform(mat4::translation(double3{0.001, 0.0, 0.0}));
    context.commitTransforms();
    const double3 childWorld = child->getWorldTransform()[3].xyz;
    EXPECT_NEAR(childWorld.x - where.x, 0.001, 1e-9);
    EXPECT_NEAR(filamentWorld(*child)[3].x - filamentWorld(*node)[3].x, 0.001, 1e-5);
}

TEST_F(NodeTest, AMillimetreStepTenThousandKilometresOutMovesTheNodeByAMillimetre) {
    // A hosting node 10,000 km from the origin, in reach of the node itself or of a parent (turned
    // and scaled, or facing), steps 1 mm along its parent's x axis. Its double world transform
    // moves by that step through the parent, to within a micrometre, and so does Filament's
    // placement of it with the origin nearby, to within a tenth of a millimetre.
    const mat4 turned = mat4::rotation(0.7, double3{0.0, 1.0, 0.0}) * mat4::scaling(double3{2.0});
    const mat4 facing = mat4::rotation(0.3, double3{0.0, 0.0, 1.0});
    struct Case {
        const char* name;
        mat4 parent;
        mat4 parentFacing;
        double3 local; // the node's translation in its parent
    };
    const Case cases[] = {
            {"the node itself far out", mat4(1.0), mat4(1.0), {1.0e7, 12.5, -3.25}},
            {"below a far turned parent",
             mat4::translation(double3{6.0e6, 40.0, -8.0e6}) * turned,
             mat4(1.0),
             {3.5, 0.0, 1.25}},
            {"below a far facing parent",
             mat4::translation(double3{-7.1e6, 2.0, 7.1e6}),
             facing,
             {0.25, 1.5, 0.0}},
            {"far out below a turned parent", turned, mat4(1.0), {4.0e6, 0.0, 3.0e6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* parent = new Node(context);
        parent->setTransform(c.parent);
        parent->setFacingTransform(c.parentFacing);
        Node* node = new Node(context);
        node->setParent(parent);
        node->attachTransform();
        node->setTransform(mat4::translation(c.local));
        context.commitTransforms();
        const double3 before = node->getWorldTransform()[3].xyz;
        context.setWorldOrigin(before + double3{30.0, -2.0, 45.0});
        context.commitTransforms();
        const double3 placedBefore = double3(filamentWorld(*node)[3].xyz);

        node->setTransform(mat4::translation(c.local + double3{0.001, 0.0, 0.0}));
        context.commitTransforms();
        const double3 step = (c.parent * c.parentFacing * double4{0.001, 0.0, 0.0, 0.0}).xyz;
        const double3 moved = node->getWorldTransform()[3].xyz - before;
        EXPECT_LT(length(moved - step), 1e-6) << moved.x << " " << moved.y << " " << moved.z;
        const double3 placedMove = double3(filamentWorld(*node)[3].xyz) - placedBefore;
        EXPECT_LT(length(placedMove - step), 1e-4)
                << placedMove.x << " " << placedMove.y << " " << placedMove.z;
        parent->destroy();
        node->destroy();
        context.setWorldOrigin(double3{0.0});
        context.commitTransforms();
    }
}

TEST_F(NodeTest, WorldAskedForBeforeTheCommitIsThatOfTheLastCommit) {
    // The child's world was recomputed by the last commit but never asked for; its parent then
    // moves. Until the next commit the child reports where the last commit put it (its turn
    // then known to float precision), afterwards the new double product exactly.
    Node* parent = new Node(context);
    Node* child = new Node(context);
    child->setParent(parent);
    const mat4 c = mat4::translation(double3{2.0, 0.5, -1.0}) * mat4::scaling(double3{1.5});
    child->setTransform(c);
    const mat4 first = mat4::translation(double3{3.0e6, 0.0, 1.0e6}) *
                       mat4::rotation(0.4, double3{0.0, 1.0, 0.0});
    parent->setTransform(first);
    context.commitTransforms();
    const mat4 second = mat4::translation(double3{-5.0, 1.0, 2.0});
    parent->setTransform(second);

    const mat4 reported = child->getWorldTransform();
    const mat4 expected = first * c;
    EXPECT_LT(length(reported[3].xyz - expected[3].xyz), 1e-6);
    for (int k = 0; k < 3; ++k) {
        EXPECT_LT(length(reported[k].xyz - expected[k].xyz), 1e-6) << k;
    }
    context.commitTransforms();
    EXPECT_EQ(child->getWorldTransform(), second * c);
    EXPECT_EQ(parent->getWorldTransform(), second);
}

TEST_F(NodeTest, ProjectiveTransformsReachFilamentWholeAndOthersFollowAfterwards) {
    // A transform with a projective bottom row cannot travel as a pose: while one is in the
    // table every row is computed as a double matrix, and Filament gets it whole. Once it is
    // gone, the rows travel as poses again, and a host below moves with its parent.
    Node* parent = new Node(context);
    Node* child = new Node(context);
    child->setParent(parent);
    child->attachTransform();
    mat4 projective = mat4::translation(double3{1.0, 2.0, 3.0});
    projective[0][3] = 0.25;
    projective[3][3] = 2.0;
    const mat4 c =
            mat4::translation(double3{0.5, 0.0, 0.0}) * mat4::rotation(0.2, double3{1.0, 0.0, 0.0});
    parent->setTransform(projective);
    child->setTransform(c);
    context.commitTransforms();
    const auto expectPlaced = [&](const mat4& truth, const char* step) {
        const mat4f placed = filamentWorld(*child);
        for (int col = 0; col < 4; ++col) {
            for (int row = 0; row < 4; ++row) {
                EXPECT_NEAR(placed[col][row], truth[col][row], 1e-5) << step << col << row;
            }
        }
    };
    EXPECT_EQ(child->getWorldTransform(), projective * c);
    expectPlaced(projective * c, "projective parent");

    const mat4 affine = mat4::translation(double3{-4.0, 0.0, 6.0}) *
                        mat4::rotation(1.1, double3{0.0, 1.0, 0.0});
    parent->setTransform(affine);
    context.commitTransforms();
    EXPECT_EQ(child->getWorldTransform(), affine * c);
    expectPlaced(affine * c, "affine again");
    parent->setTransform(mat4::translation(double3{1.0, 0.0, 0.0}) * affine);
    context.commitTransforms();
    expectPlaced(mat4::translation(double3{1.0, 0.0, 0.0}) * affine * c, "moved as a pose");
}

TEST_F(NodeTest, WorldTransformsComposeParentsFacingAndLocalInDouble) {
    Node* parent = new Node(context);
    Node* child = new Node(context);
    Node* grandchild = new Node(context);
    child->setParent(parent);
    grandchild->setParent(child);
    const mat4 p = mat4::translation(double3{1e6, 0.0, -2e6}) *
                   mat4::rotation(0.5, double3{0.0, 1.0, 0.0});
    const mat4 c = mat4::translation(double3{1.0, 2.0, 3.0}) * mat4::scaling(2.0);
    const mat4 g = mat4::translation(double3{0.25, 0.0, 0.0});
    const mat4 facing = mat4::rotation(1.0, double3{0.0, 0.0, 1.0});
    parent->setTransform(p);
    child->setTransform(c);
    grandchild->setTransform(g);
    child->setFacingTransform(facing);
    context.commitTransforms();

    EXPECT_EQ(parent->getWorldTransform(), p);
    EXPECT_EQ(child->getWorldTransform(), p * c);
    // The facing turns what hangs below the node, not the node's own root.
    EXPECT_EQ(grandchild->getWorldTransform(), p * c * facing * g);

    // Back to no facing: what hangs below follows the root again.
    child->setFacingTransform(mat4(1.0));
    context.commitTransforms();
    EXPECT_EQ(grandchild->getWorldTransform(), p * c * g);
    child->setFacingTransform(facing);

    // Changing an ancestor recomputes the subtree at the next commit.
    parent->setTransform(mat4(1.0));
    context.commitTransforms();
    EXPECT_EQ(grandchild->getWorldTransform(), c * facing * g);

    // Re-parenting and losing the parent do too.
    grandchild->setParent(parent);
    context.commitTransforms();
    EXPECT_EQ(grandchild->getWorldTransform(), g);
    child->setParent(grandchild);
    context.commitTransforms();
    EXPECT_EQ(child->getWorldTransform(), g * c);
    grandchild->destroy();
    context.commitTransforms();
    EXPECT_EQ(child->getWorldTransform(), c);
    // Filament places the node entity with the world transform times the facing, from the
    // moment it gets its transform on.
    child->attachTransform();
    EXPECT_EQ(filamentWorld(*child), mat4f(c * facing));
    child->setFacingTransform(mat4(1.0));
    context.commitTransforms();
    EXPECT_EQ(filamentWorld(*child), mat4f(c));
}

TEST_F(NodeTest, NodesJoinTheTreeWhenFilamentHasNoEntityLeft) {
    // Filament's entity supply is process-wide and bounded. Nodes made once it is used up still
    // take rows of their own and join the tree; only what they would show is refused.
    Node* a = make("A");
    NodeTable& table = *context.getNodeTable();
    const auto rows = table.size();
    utils::EntityManager& entities = utils::EntityManager::get();
    std::vector<utils::Entity> taken(utils::EntityManager::getMaxEntityCount());
    entities.create(taken.size(), taken.data());
    TarnTest::LogCapture log;
    Node* first = new Node(context);
    Node* second = new Node(context);
    EXPECT_EQ(table.size(), rows + 2);
    EXPECT_NE(table.getInstance(*first), table.getInstance(*second));
    first->setParent(a);
    second->setParent(first);
    a->setTransform(mat4::translation(double3{10.0, 0.0, 0.0}));
    first->setTransform(mat4::translation(double3{1.0, 2.0, 3.0}));
    first->attachTransform();
    EXPECT_TRUE(first->getEntity().isNull());
    EXPECT_TRUE(log.contains("Node::acquireEntity() -> no entity left for the node (type 16)"));
    context.commitTransforms();
    EXPECT_EQ(a->getChildCount(), 1u);
    EXPECT_EQ(second->getParent(), first);
    EXPECT_EQ(second->getWorldTransform()[3].xyz, double3(11.0, 2.0, 3.0));
    Recorder recorder(2, 0xFFFFFFFFu, 0);
    a->accept(recorder);
    EXPECT_EQ(recorder.visited, (std::vector<Node*>{a, first, second}));
    first->destroy();
    EXPECT_EQ(second->getParent(), nullptr);
    second->destroy();
    entities.destroy(taken.size(), taken.data());
    EXPECT_EQ(table.size(), rows);
    EXPECT_EQ(walk(*a), (std::vector<std::string>{"A"}));
}

TEST_F(NodeTest, SceneHoldsMoreNodesThanFilamentHasEntities) {
    // A tree of four children per node, larger than Filament's whole entity supply: every node
    // has its row, and the world transforms come back composed along the whole path. Nodes
    // that show content still get their entity and Filament transform.
    const std::size_t count = utils::EntityManager::getMaxEntityCount() * 3 / 2;
    const std::size_t rows = context.getNodeTable()->size();
    std::vector<Node*> nodes;
    nodes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Node* node = new Node(context);
        if (i > 0) node->setParent(nodes[(i - 1) / 4]);
        node->setTransform(mat4::translation(double3{double(i % 1000), 1.0, -double(i % 7)}));
        nodes.push_back(node);
    }
    const double3 origin{500000.0, 0.0, 5000000.0};
    Node* shown = nodes.back();
    shown->attachTransform();
    ASSERT_FALSE(shown->getEntity().isNull());
    context.setWorldOrigin(origin);
    context.commitTransforms();

    std::vector<double3> expected(count);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double3 local{double(i % 1000), 1.0, -double(i % 7)};
        expected[i] = i == 0 ? local : expected[(i - 1) / 4] + local;
        wrong += nodes[i]->getWorldTransform()[3].xyz != expected[i];
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(context.getNodeTable()->size(), rows + count);
    EXPECT_EQ(filamentWorld(*shown)[3].xyz, float3(expected.back() - origin));

    // Moving the root moves every node.
    nodes[0]->setTransform(mat4::translation(double3{1000.0, 1.0, 0.0}));
    context.commitTransforms();
    const double3 moved = expected.back() + double3{1000.0, 0.0, 0.0};
    EXPECT_EQ(nodes.back()->getWorldTransform()[3].xyz, moved);
    for (Node* node : nodes) node->destroy();
}

TEST_F(NodeTest, BillboardModeSetsOneFacingBitAndTheDirtyBit) {
    Node* node = new Node(context);
    const struct {
        std::uint8_t mode;
        std::uint64_t bits;
    } cases[] = {{1, Base::FLAG_FACING_Y},
                 {2, Base::FLAG_FACING_Z},
                 {3, Base::FLAG_FACING_FULL},
                 {0, 0},
                 {9, 0}};
    for (const auto& c : cases) {
        node->setBillboardMode(c.mode);
        EXPECT_EQ(node->getFlags() & (Base::FLAG_FACING_MASK | Base::FLAG_FACING_DIRTY),
                  c.bits | Base::FLAG_FACING_DIRTY)
                << int(c.mode);
    }
}

TEST_F(NodeTest, OrientedVolumeAndProjectedBounds) {
    Node* empty = new Node(context);
    mat4 expectedEmpty(0.0);
    expectedEmpty[3][3] = 1.0;
    EXPECT_EQ(empty->getOrientedVolume(mat4::translation(double3{5.0})), expectedEmpty);
    EXPECT_EQ(empty->getWorldBounds(mat4(1.0), nullptr).width, 0.0);

    // A flat box keeps the float 0.01 as its smallest half extent.
    auto* box = new BoundedNode(context, {{1.0, 2.0, 3.0}, {-2.0, 0.0, 0.5}});
    const mat4 volume = box->getOrientedVolume(mat4::translation(double3{10.0, 0.0, 0.0}));
    EXPECT_EQ(volume[0], double4(2.0, 0.0, 0.0, 0.0));
    EXPECT_EQ(volume[1], double4(0.0, double(0.01f), 0.0, 0.0));
    EXPECT_EQ(volume[2], double4(0.0, 0.0, 0.5, 0.0));
    EXPECT_EQ(volume[3], double4(11.0, 2.0, 3.0, 1.0));

    const ProjectedRect rect = box->getWorldBounds(mat4(1.0), &volume);
    EXPECT_DOUBLE_EQ(rect.x, 9.0);
    EXPECT_DOUBLE_EQ(rect.y, 2.0 - double(0.01f));
    EXPECT_DOUBLE_EQ(rect.width, 4.0);
    EXPECT_DOUBLE_EQ(rect.height, 2.0 * double(0.01f));
    EXPECT_DOUBLE_EQ(rect.depth, 2.5);

    // The corners are divided by w.
    mat4 halve(1.0);
    halve[3][3] = 2.0;
    const ProjectedRect halved = box->getWorldBounds(halve, &volume);
    EXPECT_DOUBLE_EQ(halved.x, 4.5);
    EXPECT_DOUBLE_EQ(halved.width, 2.0);

    // Without a volume the world transform places the bounds.
    box->setTransform(mat4::translation(double3{10.0, 0.0, 0.0}));
    context.commitTransforms();
    EXPECT_DOUBLE_EQ(box->getWorldBounds(mat4(1.0), nullptr).x, 9.0);

    // A volume without axes projects to nothing, whatever its translation.
    mat4 flat(0.0);
    flat[3] = double4(1.0, 2.0, 3.0, 1.0);
    flat[0][1] = 4.0; // not one of the entries the test reads
    const ProjectedRect none = box->getWorldBounds(mat4(1.0), &flat);
    EXPECT_EQ(none.x, 0.0);
    EXPECT_EQ(none.width, 0.0);
    EXPECT_EQ(none.depth, 0.0);
}

TEST_F(NodeTest, ContentHashRunsOverTheContentEntities) {
    Node* empty = new Node(context);
    EXPECT_EQ(empty->getContentHash(0x1234u), 0x1234u);

    auto* node = new ContentNode(context);
    const std::uint32_t ids[2] = {11, 42};
    EXPECT_EQ(node->getContentHash(7), computeCrc32(7, ids, sizeof(ids)));
    EXPECT_NE(node->getContentHash(7), node->getContentHash(8));
}

// Node classes that each override one per-frame operation, and one below a class that does.
struct OwnUpdate : Node {
    using Node::Node;
    void update(float, SceneVisitor&) override {}
};
struct OwnPrepare : Node {
    using Node::Node;
    void prepare() override {}
};
struct OwnReset : Node {
    using Node::Node;
    void reset() override { Node::reset(); }
};
struct OwnContentCount : Node {
    using Node::Node;
    std::size_t getContentCount() const override { return 0; }
};
struct OwnContentHash : Node {
    using Node::Node;
    std::uint32_t getContentHash(std::uint32_t seed) const override { return seed + 1; }
};
struct BelowOwnContent : ContentNode {
    using ContentNode::ContentNode;
    Box getLocalBounds() const override { return {}; }
};

TEST_F(NodeTest, OwnOperationsNameWhatTheClassOverrides) {
    constexpr std::uint64_t kOwn = Base::FLAG_OWN_UPDATE | Base::FLAG_OWN_PREPARE |
                                   Base::FLAG_OWN_RESET | Base::FLAG_OWN_CONTENT |
                                   Base::FLAG_OWN_CONTENT_HASH;
    const struct {
        const char* name;
        Node* node;
        std::uint64_t own;
    } cases[] = {
            {"node", new Node(context), 0},
            {"bounds only", new BoundedNode(context, {}), 0},
            {"update", new OwnUpdate(context), Base::FLAG_OWN_UPDATE},
            {"prepare", new OwnPrepare(context), Base::FLAG_OWN_PREPARE},
            {"reset", new OwnReset(context), Base::FLAG_OWN_RESET},
            {"content count", new OwnContentCount(context), Base::FLAG_OWN_CONTENT},
            {"content", new ContentNode(context), Base::FLAG_OWN_CONTENT},
            {"inherited content", new BelowOwnContent(context), Base::FLAG_OWN_CONTENT},
            {"content hash", new OwnContentHash(context), Base::FLAG_OWN_CONTENT_HASH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.node->hasFlags(Base::FLAG_OPS_KNOWN));
        const std::uint64_t flags = c.node->getOwnOperations();
        EXPECT_TRUE(flags & Base::FLAG_OPS_KNOWN);
        EXPECT_TRUE(flags & Base::FLAG_ACTIVE); // the other flags stay
#if defined(__GNUC__) && !defined(__clang__)
        EXPECT_EQ(flags & kOwn, c.own);
#else
        EXPECT_EQ(flags & kOwn, kOwn); // every operation is called
#endif
        EXPECT_EQ(c.node->getOwnOperations(), flags);
    }
}

TEST_F(NodeTest, PendingTransformSurvivesTheMoveOfItsRow) {
    NodeTable& table = *context.getNodeTable();
    Node* doomed = new Node(context);
    Node* parent = new Node(context);
    Node* last = new Node(context);
    last->attachTransform();
    last->setParent(parent);
    context.commitTransforms();
    EXPECT_EQ(table.getDirtyCount(), 0u);

    const mat4 moved = mat4::translation(double3{3.0, 4.0, 5.0});
    last->setTransform(moved);
    doomed->destroy(); // the last row, still waiting for its commit, moves into the gap
    EXPECT_EQ(table.getDirtyCount(), 1u);
    context.commitTransforms();
    EXPECT_EQ(last->getWorldTransform(), moved);
    EXPECT_EQ(filamentWorld(*last)[3].xyz, float3(3.0f, 4.0f, 5.0f));
    EXPECT_EQ(table.getDirtyCount(), 0u);
}

TEST_F(NodeTest, WorldTransformsAreBitEqualToTheMathLibraryProducts) {
    // A chain of nodes with arbitrary matrices (signed zeros included) and one facing; the
    // table's products must equal the math library's bit for bit, after a whole-tree update
    // in row order and after an update of one moved row.
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> value(-1e6, 1e6);
    auto randomMatrix = [&] {
        mat4 m;
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                const auto pick = random() % 8;
                m[c][r] = pick == 0 ? -0.0 : pick == 1 ? 0.0 : value(random);
            }
        }
        return m;
    };
    std::vector<Node*> chain;
    std::vector<mat4> locals;
    for (int i = 0; i < 40; ++i) {
        Node* node = new Node(context);
        if (i > 0) node->setParent(chain.back());
        locals.push_back(randomMatrix());
        node->setTransform(locals.back());
        chain.push_back(node);
    }
    const mat4 facing = randomMatrix();
    chain[5]->setFacingTransform(facing);
    auto expectBitEqual = [&] {
        mat4 world = locals[0];
        for (std::size_t i = 0; i < chain.size(); ++i) {
            if (i > 0) world = (i == 6 ? world * facing : world) * locals[i];
            const mat4 got = chain[i]->getWorldTransform();
            EXPECT_EQ(std::memcmp(&got, &world, sizeof(mat4)), 0) << "node " << i;
        }
    };
    context.commitTransforms();
    expectBitEqual();
    locals[20] = randomMatrix();
    chain[20]->setTransform(locals[20]);
    context.commitTransforms();
    expectBitEqual();
}

TEST_F(NodeTest, UpdatesFollowReparentingAgainstRowOrder) {
    // A parent made after its child breaks the table's parent-first order: a whole-tree update
    // must still compute the parent first.
    std::vector<Node*> nodes;
    for (int i = 0; i < 16; ++i) {
        nodes.push_back(new Node(context));
        nodes.back()->setTransform(mat4::translation(double3{1.0, 0.0, 0.0}));
    }
    nodes[0]->attachTransform();
    for (int i = 0; i < 15; ++i) nodes[i]->setParent(nodes[i + 1]); // each under a later row
    context.getNodeTable()->markAllDirty();                         // every row due
    context.setWorldOrigin({10.0, 0.0, 0.0});
    context.commitTransforms();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(nodes[i]->getWorldTransform()[3].x, double(16 - i)) << i;
    }
    EXPECT_FLOAT_EQ(filamentWorld(*nodes[0])[3].x, 6.0f);
}

TEST_F(NodeTest, HostingNodesFollowMovesOfGroupNodesAbove) {
    // Group nodes have no Filament transform; a node that hosts content below them still gets
    // every move of theirs, through a whole-tree commit and through a single moved row, and
    // keeps it when the group above it is destroyed.
    std::vector<Node*> groups;
    for (int i = 0; i < 30; ++i) {
        groups.push_back(new Node(context));
        if (i > 0) groups[i]->setParent(groups[i / 2]);
        groups[i]->setTransform(mat4::translation(double3{1.0, 0.0, 0.0}));
    }
    Node* host = new Node(context);
    host->attachTransform();
    host->setParent(groups[29]); // six groups deep: 29, 14, 7, 3, 1, 0
    context.commitTransforms();
    filament::TransformManager& tm = *context.getTransformManager();
    EXPECT_EQ(filamentWorld(*host)[3].x, 6.0f);
    EXPECT_FALSE(tm.getInstance(groups[29]->getEntity()));

    context.setWorldOrigin({1000.0, 0.0, 0.0}); // every row due
    context.commitTransforms();
    EXPECT_EQ(filamentWorld(*host)[3].x, -994.0f);
    groups[14]->setTransform(mat4::translation(double3{3.0, 0.0, 0.0}));
    context.commitTransforms();
    EXPECT_EQ(filamentWorld(*host)[3].x, -992.0f);
    groups[7]->destroy(); // 14 loses its parent
    context.commitTransforms();
    EXPECT_EQ(filamentWorld(*host)[3].x, -996.0f);
    EXPECT_EQ(host->getWorldTransform()[3].x, 4.0);
}

TEST_F(NodeTest, MovingTheOriginPlacesEveryHostAgainWithoutRecomputing) {
    // World transforms do not depend on the origin: a far camera move only hands Filament the
    // hosting nodes again, relative to the new origin (also those below group nodes, with a
    // facing, or moved in the same frame), and changes every node's world revision.
    NodeTable& table = *context.getNodeTable();
    Node* group = new Node(context);
    group->setTransform(mat4::translation(double3{500000.0, 0.0, 5000000.0}));
    Node* host = new Node(context);
    host->setParent(group);
    host->setTransform(mat4::translation(double3{1.0, 2.0, 3.0}));
    host->attachTransform();
    Node* faced = new Node(context);
    faced->setParent(group);
    faced->setFacingTransform(mat4::translation(double3{0.0, 0.5, 0.0}));
    faced->attachTransform();
    Node* moving = new Node(context);
    moving->attachTransform();
    context.commitTransforms();
    const std::uint32_t groupRevision = group->getWorldRevision();

    context.setWorldOrigin({500000.0, 0.0, 5000000.0});
    moving->setTransform(mat4::translation(double3{500010.0, 0.0, 5000000.0}));
    EXPECT_EQ(table.updateWorldTransforms(context.getTransformManager(), context.getWorldOrigin()),
              1u); // only the moved node
    EXPECT_EQ(filamentWorld(*host)[3].xyz, float3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(filamentWorld(*faced)[3].xyz, float3(0.0f, 0.5f, 0.0f));
    EXPECT_EQ(filamentWorld(*moving)[3].xyz, float3(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(host->getWorldTransform()[3].xyz, double3(500001.0, 2.0, 5000003.0));
    EXPECT_NE(group->getWorldRevision(), groupRevision);
    EXPECT_EQ(table.updateWorldTransforms(context.getTransformManager(), context.getWorldOrigin()),
              0u);
}

TEST_F(NodeTest, EveryOriginMoveChangesEveryWorldRevisionOnce) {
    // The scene's change stamp hashes world revisions: each move of the origin must change every
    // row's, also that of a row added after earlier moves and that of a row moved in the same
    // frame, while commits without a move change none. The double world transforms known before
    // a move stay right after it.
    Node* group = new Node(context);
    group->setTransform(mat4::translation(double3{500000.25, 0.0, 5000000.5}));
    Node* host = new Node(context);
    host->setParent(group);
    host->setTransform(mat4::translation(double3{1.0, 2.0, 3.0}));
    host->attachTransform();
    context.commitTransforms();
    std::vector<Node*> nodes{group, host};
    for (int move = 1; move <= 3; ++move) {
        if (move == 2) {
            nodes.push_back(new Node(context)); // added after a move
            context.commitTransforms();
        }
        std::vector<std::uint32_t> before;
        for (const Node* node : nodes) before.push_back(node->getWorldRevision());
        context.commitTransforms();
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(nodes[i]->getWorldRevision(), before[i]) << "move " << move << ", node " << i;
        }
        context.setWorldOrigin({500000.0 + 2000.0 * move, 0.0, 5000000.0});
        if (move == 3) host->setTransform(mat4::translation(double3{1.0, 2.0, 4.0}));
        context.commitTransforms();
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_NE(nodes[i]->getWorldRevision(), before[i]) << "move " << move << ", node " << i;
        }
        EXPECT_EQ(group->getWorldTransform()[3].xyz, double3(500000.25, 0.0, 5000000.5));
        EXPECT_EQ(host->getWorldTransform()[3].xyz,
                  double3(500001.25, 2.0, move == 3 ? 5000004.5 : 5000003.5));
    }
}

TEST_F(NodeTest, CommitRecomputesExactlyTheMovedSubtrees) {
    // Two subtrees of 40 rows each under their own roots, and a loose row. Moving one root and
    // one leaf of the other subtree recomputes those rows and nothing else, whether the update
    // follows its queue or, with many rows moved, one pass in row order; the next commit
    // recomputes nothing.
    NodeTable& table = *context.getNodeTable();
    const auto subtree = [&] {
        std::vector<Node*> nodes{new Node(context)};
        for (int i = 1; i < 40; ++i) {
            nodes.push_back(new Node(context));
            nodes.back()->setParent(nodes[std::size_t(i - 1) / 3]);
        }
        return nodes;
    };
    const std::vector<Node*> a = subtree();
    const std::vector<Node*> b = subtree();
    Node* loose = new Node(context);
    context.commitTransforms();
    const auto revisions = [&] {
        std::vector<std::uint32_t> r;
        for (const auto* nodes : {&a, &b}) {
            for (Node* node : *nodes) r.push_back(node->getWorldRevision());
        }
        r.push_back(loose->getWorldRevision());
        return r;
    };
    const auto commit = [&] {
        return table.updateWorldTransforms(context.getTransformManager(), context.getWorldOrigin());
    };
    for (const bool manyMoved : {false, true}) {
        const std::vector<std::uint32_t> before = revisions();
        b[39]->setTransform(mat4::translation(double3{0.0, 1.0, 0.0}));
        if (manyMoved) a[0]->setTransform(mat4::translation(double3{2.0, 0.0, 0.0}));
        EXPECT_EQ(commit(), manyMoved ? 41u : 1u);
        const std::vector<std::uint32_t> after = revisions();
        for (std::size_t i = 0; i < after.size(); ++i) {
            const bool moved = i == 79 || (manyMoved && i < 40);
            EXPECT_EQ(after[i] != before[i], moved) << "row " << i << (manyMoved ? ", many" : "");
        }
        EXPECT_EQ(a[39]->getWorldTransform()[3].x, manyMoved ? 2.0 : 0.0);
        EXPECT_EQ(commit(), 0u);
        EXPECT_EQ(table.getDirtyCount(), 0u);
    }
}

TEST_F(NodeTest, HostsKeepAMillimetreNearTheCameraWhereverTheOriginWent) {
    // Hosts spread over 6 km around a georeferenced point millions of metres out, turned and
    // scaled, some below a moving group; enough of them that Filament takes the anchors' moves
    // in one transaction. With the origin near them, then far away and back (once inside a
    // transaction its caller holds open), and after a move that carries some across cells,
    // Filament's world transform of every host within 3 km of the origin is within a millimetre
    // of the double truth.
    const double3 site{4489342.318, 127.4, -5213876.941};
    Node* group = new Node(context);
    group->setTransform(mat4::translation(site));
    std::vector<Node*> hosts;
    std::mt19937 random(75);
    std::uniform_real_distribution<double> spread(-3000.0, 3000.0);
    std::uniform_real_distribution<double> angle(0.0, 6.28);
    for (std::size_t i = 0; i < NodeTable::kTransactionRows + 100; ++i) {
        Node* host = new Node(context);
        if (i % 2 == 0) host->setParent(group);
        const double3 at{spread(random), spread(random) / 30.0, spread(random)};
        host->setTransform(mat4::translation(i % 2 == 0 ? at : site + at) *
                           mat4::rotation(angle(random), double3{0.0, 1.0, 0.0}) *
                           mat4::scaling(double3{1.0 + double(i % 3)}));
        host->attachTransform();
        hosts.push_back(host);
    }
    context.commitTransforms();
    filament::TransformManager& tm = *context.getTransformManager();
    const auto check = [&](const char* step) {
        const double3 origin = context.getWorldOrigin();
        int checked = 0;
        for (Node* host : hosts) {
            const mat4 truth = host->getWorldTransform();
            if (length(truth[3].xyz - origin) > 3000.0) continue;
            ++checked;
            const mat4f placed = filamentWorld(*host);
            EXPECT_LT(length(double3(placed[3].xyz) - (truth[3].xyz - origin)), 0.001) << step;
            for (int c = 0; c < 3; ++c) {
                EXPECT_LT(length(double3(placed[c].xyz) - truth[c].xyz), 1e-6) << step;
            }
        }
        EXPECT_GT(checked, 100) << step;
    };
    context.setWorldOrigin(site + double3{120.5, 1.7, -80.25});
    context.commitTransforms();
    check("near");
    context.setWorldOrigin(site + double3{2.5e6, 0.0, 1.5e6});
    context.commitTransforms();
    tm.openLocalTransformTransaction();
    context.setWorldOrigin(site + double3{-40.125, 0.0, 1500.75});
    context.commitTransforms();
    tm.commitLocalTransformTransaction();
    check("back");
    group->setTransform(mat4::translation(site + double3{2500.0, 0.0, -1800.0}));
    context.commitTransforms();
    check("group moved");
}

TEST_F(NodeTest, MovingTheOriginHandsFilamentOnlyTheAnchors) {
    // Hosts in three cells hang below three anchors. A far camera move changes the anchors'
    // Filament transforms and leaves every host's own Filament transform as it was; a host that
    // moves to another cell changes to that cell's anchor, and anchors that no host uses any
    // longer are released.
    NodeTable& table = *context.getNodeTable();
    filament::TransformManager& tm = *context.getTransformManager();
    const double cell = NodeTable::kAnchorCell;
    const double3 site{500000.0, 0.0, 5000000.0};
    const std::size_t anchors = table.getAnchorCount(); // the context's own canvas has one
    std::vector<Node*> hosts;
    for (int i = 0; i < 9; ++i) {
        Node* host = new Node(context);
        host->setTransform(mat4::translation(site + double3{cell * (i % 3), 0.0, 0.25 * i}));
        host->attachTransform();
        hosts.push_back(host);
    }
    context.setWorldOrigin(site);
    context.commitTransforms();
    EXPECT_EQ(table.getAnchorCount(), anchors + 3);
    const auto local = [&](const Node* node) {
        return tm.getTransform(tm.getInstance(node->getEntity()));
    };
    std::vector<mat4f> before;
    for (Node* host : hosts) before.push_back(local(host));

    context.setWorldOrigin(site + double3{25000.0, 0.0, -5000.0});
    EXPECT_EQ(table.updateWorldTransforms(&tm, context.getWorldOrigin()), 0u);
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        EXPECT_EQ(local(hosts[i]), before[i]) << i;
        EXPECT_EQ(filamentWorld(*hosts[i])[3].xyz,
                  float3(hosts[i]->getWorldTransform()[3].xyz - context.getWorldOrigin()))
                << i;
    }

    // Across cells: the first column's hosts go five cells east.
    const utils::Entity eastAnchor = table.getAnchorEntity(NodeTable::getInstance(*hosts[1]));
    for (int i = 0; i < 9; i += 3) {
        hosts[std::size_t(i)]->setTransform(
                mat4::translation(site + double3{5.0 * cell, 0.0, 0.25 * i}));
    }
    context.commitTransforms();
    const utils::Entity moved = table.getAnchorEntity(NodeTable::getInstance(*hosts[0]));
    EXPECT_NE(moved, eastAnchor);
    EXPECT_EQ(tm.getParent(tm.getInstance(hosts[0]->getEntity())), moved);
    EXPECT_EQ(table.getAnchorCount(), anchors + 3); // the first cell's went, a new one came
    EXPECT_EQ(filamentWorld(*hosts[3])[3].xyz,
              float3(hosts[3]->getWorldTransform()[3].xyz - context.getWorldOrigin()));

    for (Node* host : hosts) host->destroy();
    context.commitTransforms();
    EXPECT_EQ(table.getAnchorCount(), anchors);
}

TEST_F(NodeTest, AHostKeepsItsAnchorUpToTheCellsEdgeAndNoFurther) {
    // A host stays below its anchor while it lies within one cell of it on every axis, the edge
    // included, and changes to the next cell's anchor a hair beyond: offsets whose float
    // rounds to the edge itself tell the two apart only in double.
    NodeTable& table = *context.getNodeTable();
    filament::TransformManager& tm = *context.getTransformManager();
    const double cell = NodeTable::kAnchorCell;
    const double3 site{cell * 488.0, 0.0, cell * 4883.0}; // an anchor stands here
    context.setWorldOrigin(site);
    const double hair = std::ldexp(1.0, -20); // under half a float step at the edge
    struct Case {
        double offset;
        bool keeps;
    };
    const Case cases[] = {{cell, true},       {cell - hair, true},   {cell + hair, false},
                          {-cell, true},      {-cell - hair, false}, {0.5 * cell, true},
                          {2.0 * cell, false}};
    for (int axis = 0; axis < 3; ++axis) {
        for (const Case& c : cases) {
            Node* host = new Node(context);
            host->setTransform(mat4::translation(site));
            host->attachTransform();
            context.commitTransforms();
            const NodeTable::Instance row = NodeTable::getInstance(*host);
            const utils::Entity home = table.getAnchorEntity(row);
            ASSERT_FALSE(home.isNull());
            double3 moved = site;
            moved[axis] += c.offset;
            host->setTransform(mat4::translation(moved));
            context.commitTransforms();
            const utils::Entity anchor = table.getAnchorEntity(row);
            const auto ti = tm.getInstance(host->getEntity());
            EXPECT_EQ(anchor == home, c.keeps) << "axis " << axis << ", offset " << c.offset;
            EXPECT_EQ(tm.getParent(ti), anchor);
            // Relative to the anchor it hangs below, which stands at a cell's centre.
            const double anchorAt = std::round(moved[axis] / cell) * cell;
            const double expected = c.keeps ? c.offset : moved[axis] - anchorAt;
            EXPECT_EQ(tm.getTransform(ti)[3][axis], float(expected))
                    << "axis " << axis << ", offset " << c.offset;
            host->destroy();
            context.commitTransforms();
        }
    }
}

TEST_F(NodeTest, HostsWithoutAnAnchorFollowTheOrigin) {
    // When Filament has no entity left for an anchor, a host that has its own entity is a
    // transform root placed relative to the origin, and still follows origin moves; it takes
    // an anchor once entities are free again and it moves.
    Node* host = new Node(context);
    ASSERT_TRUE(host->acquireEntity());
    host->setTransform(mat4::translation(double3{500010.0, 2.0, 5000000.0}));
    context.commitTransforms();
    utils::EntityManager& entities = utils::EntityManager::get();
    std::vector<utils::Entity> taken(utils::EntityManager::getMaxEntityCount());
    entities.create(taken.size(), taken.data());
    host->attachTransform();
    NodeTable& table = *context.getNodeTable();
    EXPECT_TRUE(table.getAnchorEntity(NodeTable::getInstance(*host)).isNull());
    context.setWorldOrigin({500000.0, 0.0, 5000000.0});
    context.commitTransforms();
    EXPECT_EQ(filamentWorld(*host)[3].xyz, float3(10.0f, 2.0f, 0.0f));
    entities.destroy(taken.size(), taken.data());
    host->setTransform(mat4::translation(double3{500020.0, 2.0, 5000000.0}));
    context.commitTransforms();
    EXPECT_FALSE(table.getAnchorEntity(NodeTable::getInstance(*host)).isNull());
    EXPECT_EQ(filamentWorld(*host)[3].xyz, float3(20.0f, 2.0f, 0.0f));
}

// The subtree revision of a node and of every ancestor changes when a node joins or leaves below
// it, at any depth (by a new parent, a detach or a destruction); other subtrees keep theirs.
TEST_F(NodeTest, TheSubtreeRevisionFollowsNodesJoiningAndLeavingBelow) {
    Node* root = make("root");
    Node* a = make("A");
    Node* b = make("B");
    Node* leaf = make("leaf");
    a->setParent(root);
    b->setParent(root);
    struct Revisions {
        std::uint32_t root, a, b;
        bool operator==(const Revisions&) const = default;
    };
    const auto now = [&] {
        return Revisions{root->getSubtreeRevision(), a->getSubtreeRevision(),
                         b->getSubtreeRevision()};
    };
    Revisions was = now();
    const auto expectChanged = [&](bool rootChanged, bool aChanged, bool bChanged) {
        const Revisions is = now();
        EXPECT_EQ(is.root != was.root, rootChanged);
        EXPECT_EQ(is.a != was.a, aChanged);
        EXPECT_EQ(is.b != was.b, bChanged);
        was = is;
    };

    leaf->setParent(a); // joins two levels below the root
    expectChanged(true, true, false);
    a->setTransform(mat4::translation(double3(1.0, 0.0, 0.0))); // a move is no structure change
    leaf->setName("still the leaf");
    expectChanged(false, false, false);
    leaf->setParent(b); // leaves A, joins B
    expectChanged(true, true, true);
    leaf->setParent(b); // already there
    expectChanged(false, false, false);
    Node* grandchild = make("grandchild");
    grandchild->setParent(leaf);
    expectChanged(true, false, true);
    grandchild->destroy();
    expectChanged(true, false, true);
    leaf->setParent(nullptr);
    expectChanged(true, false, true);
    EXPECT_FALSE(b->hasChildren());
    EXPECT_TRUE(root->hasChildren());
}

namespace {

// A world pose as the table composes it: rotation and scale in float, translation in double,
// each element summed left to right.
struct ReferencePose {
    double t[3];
    float r[9];
};

ReferencePose referencePose(const mat4& m) {
    ReferencePose p;
    for (int c = 0; c < 3; ++c) {
        p.t[c] = m[3][c];
        for (int k = 0; k < 3; ++k) p.r[3 * c + k] = float(m[c][k]);
    }
    return p;
}

ReferencePose compose(const ReferencePose& a, const ReferencePose& b) {
    ReferencePose out;
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) {
            out.r[3 * c + k] =
                    a.r[k] * b.r[3 * c] + a.r[3 + k] * b.r[3 * c + 1] + a.r[6 + k] * b.r[3 * c + 2];
        }
    }
    for (int k = 0; k < 3; ++k) {
        out.t[k] = double(a.r[k]) * b.t[0] + double(a.r[3 + k]) * b.t[1] +
                   double(a.r[6 + k]) * b.t[2] + a.t[k];
    }
    return out;
}

} // namespace

TEST_F(NodeTest, HostsHandFilamentExactlyTheirComposedPoseInEveryKindOfUpdate) {
    // Seven hundred nodes, three children each, with rotations, uneven scales and some facings,
    // most of them hosting content, all within one anchor cell of the origin: every pose the
    // table keeps, and every matrix Filament gets, must equal the element-by-element products
    // bit for bit, after a whole-tree update (rows handed over in blocks, children in later
    // blocks than their parents), after one moved row, and after a large update in row order
    // (a removed row leaves the order unknown until the update looks).
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> step(-3.0, 3.0);
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    std::uniform_real_distribution<double> scale(0.7, 1.4);
    auto randomTransform = [&] {
        const double3 axis = normalize(double3{step(random), step(random), step(random)});
        return mat4::translation(double3{step(random), step(random), step(random)}) *
               mat4::rotation(angle(random), axis) *
               mat4::scaling(double3{scale(random), scale(random), scale(random)});
    };
    std::vector<Node*> nodes;
    std::vector<mat4> locals;
    std::vector<mat4> facings;
    for (int i = 0; i < 700; ++i) {
        Node* node = new Node(context);
        if (i % 5 != 1) node->attachTransform();
        if (i > 0) node->setParent(nodes[(i - 1) / 3]);
        locals.push_back(randomTransform());
        node->setTransform(locals.back());
        facings.push_back(i % 7 == 3 ? mat4::rotation(angle(random), double3{0.0, 1.0, 0.0})
                                     : mat4(1.0));
        if (i % 7 == 3) node->setFacingTransform(facings.back());
        nodes.push_back(node);
    }
    const NodeTable& table = *context.getNodeTable();
    filament::TransformManager& tm = *context.getTransformManager();
    auto expectExact = [&](const char* update) {
        std::vector<ReferencePose> world(nodes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const ReferencePose local = referencePose(locals[i]);
            if (i == 0) {
                world[i] = local;
            } else {
                const std::size_t p = (i - 1) / 3;
                const ReferencePose parent = facings[p] == mat4(1.0)
                                                     ? world[p]
                                                     : compose(world[p], referencePose(facings[p]));
                world[i] = compose(parent, local);
            }
            const NodeTable::Pose& got = table.getWorldPose(NodeTable::getInstance(*nodes[i]));
            ASSERT_EQ(std::memcmp(got.t, world[i].t, sizeof(got.t)), 0) << update << ", node " << i;
            ASSERT_EQ(std::memcmp(got.r, world[i].r, sizeof(got.r)), 0) << update << ", node " << i;
            if (i % 5 == 1) continue;
            const ReferencePose placed = facings[i] == mat4(1.0)
                                                 ? world[i]
                                                 : compose(world[i], referencePose(facings[i]));
            mat4f expected;
            for (int c = 0; c < 3; ++c) {
                for (int k = 0; k < 3; ++k) expected[c][k] = placed.r[3 * c + k];
                expected[3][c] = float(placed.t[c]); // the anchor stands at the origin
            }
            const mat4f handed = tm.getTransform(tm.getInstance(nodes[i]->getEntity()));
            ASSERT_EQ(std::memcmp(&handed, &expected, sizeof(mat4f)), 0)
                    << update << ", node " << i;
        }
    };
    context.commitTransforms();
    expectExact("first update");
    locals[0] = randomTransform();
    nodes[0]->setTransform(locals[0]);
    context.commitTransforms();
    expectExact("whole tree");
    locals[500] = randomTransform();
    nodes[500]->setTransform(locals[500]);
    context.commitTransforms();
    expectExact("one row");

    // A new leaf, removed again: the last row moves into its place, and the row order is to be
    // looked at again.
    Node* extra = new Node(context);
    extra->setParent(nodes[699]);
    context.commitTransforms();
    extra->destroy();
    for (int i = 1; i <= 10; ++i) {
        locals[i] = randomTransform();
        nodes[i]->setTransform(locals[i]);
    }
    context.commitTransforms();
    expectExact("rows in row order");
}
