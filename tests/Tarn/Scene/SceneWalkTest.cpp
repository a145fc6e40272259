#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/SceneWalk.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A node that logs each update with the walk's depth, and may change the tree from there.
class WalkLoggingNode : public Tarn::Node {
public:
    WalkLoggingNode(Tarn::Context& context, int label,
                    std::vector<std::pair<int, std::uint32_t>>& log)
        : Node(context), label(label), mLog(log) {}

    void update(float, Tarn::SceneVisitor& visitor) override {
        mLog.emplace_back(label, visitor.depth);
        if (skip) visitor.skipChildren = 1;
        if (action) std::exchange(action, nullptr)(*this);
    }

    int label;
    bool skip = false;
    std::function<void(WalkLoggingNode&)> action;

private:
    std::vector<std::pair<int, std::uint32_t>>& mLog;
};

using WalkLog = std::vector<std::pair<int, std::uint32_t>>;

// Nodes 0..n-1, node k below node parents[k] (-1: below the root), made in that order.
struct WalkTree {
    WalkTree(Tarn::Context& context, const std::vector<int>& parents) : context(context) {
        root = new WalkLoggingNode(context, -1, log);
        for (std::size_t k = 0; k < parents.size(); ++k) {
            nodes.push_back(new WalkLoggingNode(context, int(k), log));
            nodes.back()->setParent(parents[k] < 0 ? root : nodes[parents[k]]);
        }
    }
    ~WalkTree() {
        for (WalkLoggingNode* node : nodes) {
            if (node) context.destroy(node);
        }
        context.destroy(root);
    }
    WalkTree(const WalkTree&) = delete;
    WalkTree& operator=(const WalkTree&) = delete;

    Tarn::Context& context;
    WalkLog log;
    WalkLoggingNode* root = nullptr;
    std::vector<WalkLoggingNode*> nodes;
};

class SceneWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        mContext = std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
    }
    void TearDown() override { mContext.reset(); }

    WalkLog byAccept(WalkTree& tree) {
        Tarn::SceneVisitor visitor(*mContext);
        tree.log.clear();
        tree.root->accept(visitor);
        return tree.log;
    }
    WalkLog byWalk(WalkTree& tree, Tarn::SceneWalk& walk) {
        Tarn::SceneVisitor visitor(*mContext);
        tree.log.clear();
        walk.run(*tree.root, visitor);
        return tree.log;
    }

    std::unique_ptr<Tarn::Context> mContext;
};

// Two levels of three, one of them with a third level, and a second root child with children.
const std::vector<int> kWalkParents = {-1, 0, 0, 0, 1, 1, 2, -1, 7, 7, 8, -1};

TEST_F(SceneWalkTest, KeptOrderVisitsWhatTheStackWalkVisits) {
    // Skipped subtrees: out of the mask, inactive, and a node whose update skips its children.
    WalkTree tree(*mContext, kWalkParents);
    tree.nodes[1]->setVisibilityMask(0x00FFFFFFu); // no layer
    tree.nodes[7]->setActive(false);
    tree.nodes[2]->skip = true;
    const WalkLog expected = byAccept(tree);
    ASSERT_FALSE(expected.empty());
    Tarn::SceneWalk walk;
    EXPECT_EQ(byWalk(tree, walk), expected);
    EXPECT_FALSE(walk.ranInOrder()); // the first walk sees the shape for the first time
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(byWalk(tree, walk), expected);
        EXPECT_TRUE(walk.ranInOrder());
    }
}

TEST_F(SceneWalkTest, VisitThatChangesTheTreeGoesOnAsTheStackWalk) {
    // Each case changes the tree from the update of one node, in the frame after the walk kept
    // its order; the walk must visit what Node::accept visits in the same tree with the same
    // change, and both agree in the frames after.
    struct Case {
        const char* name;
        int at; // the node whose update makes the change
        std::function<void(WalkTree&, WalkLoggingNode&)> change;
    };
    const Case cases[] = {
            {"later sibling moves below a visited node", 1,
             [](WalkTree& t, WalkLoggingNode&) { t.nodes[3]->setParent(t.nodes[4]); }},
            {"later node moves below the node itself", 4,
             [](WalkTree& t, WalkLoggingNode& self) { t.nodes[8]->setParent(&self); }},
            {"the node gets a new child", 5,
             [](WalkTree& t, WalkLoggingNode& self) {
                 t.nodes.push_back(new WalkLoggingNode(t.context, 100, t.log));
                 t.nodes.back()->setParent(&self);
             }},
            {"a pending node gets a new child", 0,
             [](WalkTree& t, WalkLoggingNode&) {
                 t.nodes.push_back(new WalkLoggingNode(t.context, 101, t.log));
                 t.nodes.back()->setParent(t.nodes[10]);
             }},
            {"a pending subtree leaves the tree", 4,
             [](WalkTree& t, WalkLoggingNode&) { t.nodes[7]->setParent(nullptr); }},
            {"a pending node is destroyed", 2,
             [](WalkTree& t, WalkLoggingNode&) {
                 t.context.destroy(t.nodes[9]);
                 t.nodes[9] = nullptr;
             }},
            {"the node leaves its parent for the root", 6,
             [](WalkTree& t, WalkLoggingNode& self) { self.setParent(t.root); }},
            {"the node's own children leave", 0,
             [](WalkTree& t, WalkLoggingNode&) {
                 t.nodes[1]->setParent(nullptr);
                 t.nodes[2]->setParent(nullptr);
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkTree reference(*mContext, kWalkParents);
        reference.nodes[c.at]->action = [&](WalkLoggingNode& self) { c.change(reference, self); };
        const WalkLog expected = byAccept(reference);

        WalkTree tree(*mContext, kWalkParents);
        Tarn::SceneWalk walk;
        byWalk(tree, walk);
        byWalk(tree, walk);
        ASSERT_TRUE(walk.ranInOrder());
        tree.nodes[c.at]->action = [&](WalkLoggingNode& self) { c.change(tree, self); };
        EXPECT_EQ(byWalk(tree, walk), expected);
        for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(byWalk(tree, walk), byAccept(tree));
        EXPECT_TRUE(walk.ranInOrder());
    }
}

TEST_F(SceneWalkTest, RowsThatMoveMakeTheOrderAgain) {
    // A node outside the tree made first: removing it moves the last row, a node of the tree,
    // into its place.
    auto* outside = new Tarn::Node(*mContext);
    WalkTree tree(*mContext, kWalkParents);
    Tarn::SceneWalk walk;
    byWalk(tree, walk);
    byWalk(tree, walk);
    ASSERT_TRUE(walk.ranInOrder());
    const std::uint32_t moves = mContext->getNodeTable()->getRowMoves();
    delete outside;
    ASSERT_NE(mContext->getNodeTable()->getRowMoves(), moves);
    EXPECT_EQ(byWalk(tree, walk), byAccept(tree));
    EXPECT_FALSE(walk.ranInOrder());
    EXPECT_EQ(byWalk(tree, walk), byAccept(tree));
    EXPECT_TRUE(walk.ranInOrder());
}

TEST_F(SceneWalkTest, TreeThatChangesEveryFrameIsWalkedWithoutOrder) {
    WalkTree tree(*mContext, kWalkParents);
    Tarn::SceneWalk walk;
    for (int frame = 0; frame < 4; ++frame) {
        // Between frames a leaf changes parent, back and forth.
        tree.nodes[11]->setParent(frame % 2 ? tree.root : tree.nodes[3]);
        EXPECT_EQ(byWalk(tree, walk), byAccept(tree));
        EXPECT_FALSE(walk.ranInOrder());
    }
}

TEST_F(SceneWalkTest, TreeThatAVisitChangesEveryFrameIsNotOrderedAgainEachFrame) {
    // The update of node 4 moves the last leaf back and forth at every frame: the order would
    // be made for nothing each time.
    WalkTree reference(*mContext, kWalkParents);
    WalkTree tree(*mContext, kWalkParents);
    Tarn::SceneWalk walk;
    byWalk(tree, walk);
    byWalk(tree, walk);
    ASSERT_TRUE(walk.ranInOrder());
    for (int frame = 0; frame < 4; ++frame) {
        for (WalkTree* t : {&reference, &tree}) {
            t->nodes[4]->action = [t, frame](WalkLoggingNode&) {
                t->nodes[11]->setParent(frame % 2 ? t->root : t->nodes[5]);
            };
        }
        EXPECT_EQ(byWalk(tree, walk), byAccept(reference));
        EXPECT_EQ(walk.ranInOrder(), frame == 0);
    }
}

} // namespace
