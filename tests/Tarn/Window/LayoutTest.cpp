/*
 * Checks how layout nodes get their rectangles and how a layout keeps track of its nodes by name.
 * A call to layout on the root passes a rectangle down the tree: each node derives its outer box
 * from the parent, then its inner box from its padding. Parentage and registration are separate: a
 * node can be in a tree without being registered, or registered without a parent. The tests delete
 * only nodes they have taken out of their layout, and leave registered ones to it.
 */
#include "Tarn/Window/Layout.h"
#include "Tarn/Window/LayoutNode.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>

using Tarn::Layout;
using Tarn::LayoutNode;
using Rect = LayoutNode::Rect;

namespace {

// Compares with a small tolerance, since fractions such as 0.1 of a width are not exact in binary.
void ExpectRect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

} // namespace

// Each row lays out one child under a root with default settings. The root then fills the given
// rectangle, so that rectangle is also what the child sees as its parent.
TEST(LayoutNode, LaysOutOneChildInItsParent) {
    struct Case {
        const char* what;
        std::function<void(LayoutNode&)> set;
        Rect parent;
        Rect outer;
        Rect inner;
    };
    const Rect screen{0, 0, 1280, 720};
    const Case cases[] = {
            {"defaults fill the parent", [](LayoutNode&) {}, screen, screen, screen},
            {"relative offset and size",
             [](LayoutNode& n) {
                 // The offset is 0.5 of 1280, which is 640, and the width is the same. Sizes are
                 // relative by default, so only the offset needs its flags set.
                 n.setOffset(0.5f, 0.0f);
                 n.setFlags(LayoutNode::REL_OFFSET_X | LayoutNode::REL_OFFSET_Y, true);
                 n.setSize(0.5f, 1.0f);
             },
             screen,
             {640, 0, 640, 720},
             {640, 0, 640, 720}},
            {"absolute margins shrink the available width",
             [](LayoutNode& n) { n.setMargin(10, 10, 0, 0); },
             {0, 0, 100, 50},
             {10, 0, 80, 50},
             {10, 0, 80, 50}},
            {"relative margins are fractions of the parent",
             [](LayoutNode& n) {
                 // The arguments are left, right, bottom and top, and y grows upwards. The left
                 // margin is 0.1 of 200, so x is 20 and 180 remain. The top margin is 0.5 of 100;
                 // it takes 50 off the height and leaves y at 0.
                 n.setMargin(0.1f, 0.0f, 0.0f, 0.5f);
                 n.setFlags(LayoutNode::REL_MARGIN_LEFT | LayoutNode::REL_MARGIN_TOP, true);
             },
             {0, 0, 200, 100},
             {20, 0, 180, 50},
             {20, 0, 180, 50}},
            {"relative padding is a fraction of the available width, not the node's",
             [](LayoutNode& n) {
                 n.setSize(50.0f, 100.0f);
                 n.setFlags(LayoutNode::REL_WIDTH | LayoutNode::REL_HEIGHT, false);
                 // The padding is 0.1 of the available 200, which is 20, and not 0.1 of the node's
                 // own 50, which would be 5. The inner width is therefore 50 - 20 = 30.
                 n.setPadding(0.1f, 0.0f, 0.0f, 0.0f);
                 n.setFlags(LayoutNode::REL_PADDING_LEFT, true);
             },
             {0, 0, 200, 100},
             {0, 0, 50, 100},
             {20, 0, 30, 100}},
            {"absolute paddings of every side",
             [](LayoutNode& n) { n.setPadding(1, 2, 3, 4); },
             {0, 0, 100, 100},
             {0, 0, 100, 100},
             {1, 3, 97, 93}},
            {"paddings wider than the box give an empty inner rectangle",
             [](LayoutNode& n) { n.setPadding(60, 60, 0, 0); },
             {0, 0, 100, 100},
             {0, 0, 100, 100},
             {60, 0, 0, 100}},
            {"half-left alignment moves by half the bounded width",
             [](LayoutNode& n) {
                 n.setFlags(LayoutNode::REL_WIDTH | LayoutNode::REL_HEIGHT, false);
                 n.setSize(100.0f, 20.0f);
                 n.setOffset(50.0f, 0.0f);
                 // The offset 50 less half of the width 100 puts x at 0.
                 n.setAlignment(LayoutNode::ALIGN_HALF_LEFT);
             },
             {0, 0, 400, 300},
             {0, 0, 100, 20},
             {0, 0, 100, 20}},
            {"left and up alignment move by the whole bounded size",
             [](LayoutNode& n) {
                 n.setFlags(LayoutNode::REL_WIDTH | LayoutNode::REL_HEIGHT, false);
                 n.setSize(100.0f, 20.0f);
                 n.setOffset(150.0f, 10.0f);
                 // Left subtracts the width, 150 - 100 = 50. Up adds the height, 10 + 20 = 30,
                 // because y grows upwards.
                 n.setAlignment(LayoutNode::ALIGN_LEFT | LayoutNode::ALIGN_UP);
             },
             {0, 0, 400, 300},
             {50, 30, 100, 20},
             {50, 30, 100, 20}},
            {"an offset parent moves the child",
             [](LayoutNode&) {},
             {30, 40, 10, 20},
             {30, 40, 10, 20},
             {30, 40, 10, 20}},
    };
    for (const Case& c : cases) {
        // The comparisons fail inside ExpectRect, which all rows share, so the trace is what tells
        // the rows apart.
        SCOPED_TRACE(c.what);
        Layout layout(nullptr);
        LayoutNode* root = layout.getRoot();
        auto* child = new LayoutNode(&layout);
        child->setParent(root);
        c.set(*child);
        root->layout(c.parent);
        // Checked first, because the child's expected boxes hold only if the root really fills the
        // rectangle.
        ExpectRect(root->getOuter(), c.parent.x, c.parent.y, c.parent.width, c.parent.height);
        ExpectRect(child->getOuter(), c.outer.x, c.outer.y, c.outer.width, c.outer.height);
        ExpectRect(child->getInner(), c.inner.x, c.inner.y, c.inner.width, c.inner.height);
    }
}

// The limits have to be made consistent with each other before the size is held to them. If the
// maximum width stayed at 100, below the minimum of 200, no width could satisfy both.
TEST(LayoutNode, ValidationKeepsLimitsConsistent) {
    Layout layout(nullptr);
    LayoutNode* node = layout.getRoot();
    node->setFlags(LayoutNode::REL_WIDTH | LayoutNode::REL_HEIGHT, false);
    node->setMinSize(200.0f, -5.0f);
    node->setMaxSize(100.0f, 50.0f);
    node->setSize(10.0f, 80.0f);
    // The getters are read only after this call, when validation is done and its flag is cleared.
    node->layout({0, 0, 1000, 1000});
    EXPECT_EQ(node->getMaxWidth(), 200.0f); // raised to the minimum
    EXPECT_EQ(node->getMinHeight(), 0.0f);  // a negative limit becomes 0
    EXPECT_EQ(node->getWidth(), 200.0f);    // raised to the minimum
    EXPECT_EQ(node->getHeight(), 50.0f);    // lowered to the maximum
    EXPECT_EQ(node->getFlags() & LayoutNode::FLAG_VALIDATE, 0u);
    ExpectRect(node->getOuter(), 0, 0, 200, 50);
}

TEST(LayoutNode, ChangedFlagMarksOnlyMovedBoxes) {
    Layout layout(nullptr);
    LayoutNode* root = layout.getRoot();
    auto* child = new LayoutNode(&layout);
    child->setParent(root);

    layout.clearChanged();
    root->layout({0, 0, 640, 480});
    // The first pass moves both boxes from their initial values, so both are marked.
    EXPECT_TRUE(root->isChanged());
    EXPECT_TRUE(child->isChanged());

    layout.clearChanged();
    root->layout({0, 0, 640, 480});
    EXPECT_FALSE(root->isChanged());
    EXPECT_FALSE(child->isChanged());

    child->setMargin(5, 0, 0, 0);
    // Cleared after the margin is set, so a mark seen below can only come from the layout pass.
    // The child then starts at x 5 with width 635, while the root's box stays the same.
    layout.clearChanged();
    root->layout({0, 0, 640, 480});
    EXPECT_FALSE(root->isChanged());
    EXPECT_TRUE(child->isChanged());
}

// A stored name holds at most 31 characters, and a longer one is cut without failing. When two
// nodes share a name, the later one is found by it, but both stay registered and keep their own
// creation index.
TEST(Layout, NamesAreCutAt31AndTakenOverByLaterNodes) {
    Layout layout(nullptr);
    const std::string name31(31, 'n');
    auto* first = new LayoutNode(&layout, name31.c_str());
    EXPECT_EQ(std::string(first->getName()), name31);
    EXPECT_EQ(layout.find(name31), first);

    auto* second = new LayoutNode(&layout, name31.c_str());
    EXPECT_EQ(layout.find(name31), second);
    EXPECT_EQ(first->getCreationIndex(), 0u);
    EXPECT_EQ(second->getCreationIndex(), 1u);

    const std::string name40(40, 'x');
    auto* cut = new LayoutNode(&layout, name40.c_str());
    EXPECT_EQ(std::string(cut->getName()), std::string(31, 'x'));
    // The lookup uses the cut name, since that is the one the node is registered under.
    EXPECT_EQ(layout.find(std::string(31, 'x')), cut);

    // Unregistering the earlier node keeps the later one's mapping.
    first->unregister();
    EXPECT_EQ(layout.find(name31), second);
    second->unregister();
    EXPECT_EQ(layout.find(name31), nullptr);
    // Only the node with the cut name is left. The root is not counted, because it comes into
    // being with the first call to getRoot, which this test does not make.
    EXPECT_EQ(layout.getNodes().size(), 1u);
    delete first;
    delete second;
}

// Walks one node through each kind of move: within a layout, to another layout, to the same parent
// again, and to no parent. Its child stays attached all the way, but the child's registration
// never follows.
TEST(LayoutNode, ReparentingMovesRegistrationWithTheNodeOnly) {
    Layout a(nullptr);
    Layout b(nullptr);
    LayoutNode* rootA = a.getRoot();
    LayoutNode* rootB = b.getRoot();
    auto* node = new LayoutNode(&a, "panel");
    auto* below = new LayoutNode(&a, "below");
    node->setParent(rootA);
    below->setParent(node);

    // Another parent in the same layout: the registration stays.
    auto* other = new LayoutNode(&a);
    other->setParent(rootA);
    node->setParent(other);
    EXPECT_EQ(node->getParent(), other);
    // The old parent must drop the node, or two parents would lay it out.
    EXPECT_TRUE(rootA->getChildren().size() == 1 && rootA->getChildren()[0] == other);
    EXPECT_EQ(a.find("panel"), node);

    // Another layout: the node moves, its subtree stays registered where it was.
    node->setParent(rootB);
    EXPECT_EQ(node->getLayout(), &b);
    EXPECT_EQ(b.find("panel"), node);
    EXPECT_EQ(a.find("panel"), nullptr);
    // The child is now registered in one layout while its parent belongs to another.
    EXPECT_EQ(a.find("below"), below);
    EXPECT_TRUE(other->getChildren().empty());

    // The same parent again re-registers the node at the end of the list.
    node->setParent(rootB);
    EXPECT_EQ(b.getNodes().back(), node);
    // Setting the same parent again must not list the child twice.
    EXPECT_EQ(rootB->getChildren().size(), 1u);

    // Null: out of the parent and the layout.
    node->setParent(nullptr);
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_EQ(node->getLayout(), nullptr);
    EXPECT_TRUE(rootB->getChildren().empty());
    // Taking a node out cuts only the link upwards, so its own children go with it.
    EXPECT_EQ(below->getParent(), node);

    // Takes the child out of its parent and out of the first layout, so neither still points to it
    // when it is deleted.
    below->detach(true);
    delete below;
    delete node;
}

TEST(LayoutNode, DetachWithDescendantsUnregistersTheSubtreeButKeepsItATree) {
    Layout layout(nullptr);
    LayoutNode* root = layout.getRoot();
    auto* top = new LayoutNode(&layout, "top");
    auto* mid = new LayoutNode(&layout, "mid");
    auto* leaf = new LayoutNode(&layout, "leaf");
    top->setParent(root);
    mid->setParent(top);
    leaf->setParent(mid);
    EXPECT_EQ(leaf->getTopmost(), root);

    // With false only the link to the parent is cut, and the node keeps its registration and name.
    top->detach(false);
    EXPECT_EQ(top->getParent(), nullptr);
    EXPECT_EQ(layout.find("top"), top); // still registered

    top->setParent(root);
    top->detach(true);
    // Only the root remains, since the call with true unregisters the whole subtree, down to the
    // leaf.
    EXPECT_EQ(layout.getNodes().size(), 1u);
    EXPECT_EQ(layout.find("top"), nullptr);
    EXPECT_EQ(layout.find("leaf"), nullptr);
    EXPECT_EQ(leaf->getParent(), mid);
    EXPECT_EQ(mid->getParent(), top);
    // The links inside the subtree are intact, so the walk upwards now ends at the detached node
    // instead of the root.
    EXPECT_EQ(leaf->getTopmost(), top);
    // Deleted from the leaf upwards, so each node's parent is still alive when the node goes.
    delete leaf;
    delete mid;
    delete top;
}
