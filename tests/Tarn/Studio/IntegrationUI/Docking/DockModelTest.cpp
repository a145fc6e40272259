/*
 * Builds dock layouts, changes them and compares the whole result with a short text form, so one
 * string check covers tree shape, tab order, shown tab and floating panels. Layouts start either
 * from Default or from layout text given to restore, then go through operations such as dock,
 * remove, moveTab and makeFloating. The operation cases are also written with serialise and read
 * into a second model, which must describe itself and serialise the same way. Further tests take
 * the geometry from layout, hitTest and previewRect and compare it as numbers. A fresh model is
 * built for each table row, so rows do not depend on one another.
 */
#include "Tarn/Studio/IntegrationUI/Docking/DockModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

// Region numbers as the model takes them. Besides these, the tests use 0 for the single region of
// a window's model and 4 for a region that refuses panels.
constexpr int kLeft = 1, kRight = 2, kDown = 3;
// Leaf ids, which must be nonzero and unique within a model. Layout text writes them as eight hex
// digits, so N appears as 00000099. N is not part of the default layout, which leaves it free for
// the leaf that a dock operation creates.
constexpr unsigned L1 = 0x11, L2 = 0x12, R1 = 0x21, D1 = 0x31, D2 = 0x32, N = 0x99;

// A region's tree in short: a leaf "[a*,b]" (the shown tab starred), a split "(x / y)" (one
// above the other) or "(x | y)" (side by side).
std::string Describe(const DockNode* node) {
    // A region without panels has no root at all, so "-" stands for a null tree and not for a leaf
    // without tabs.
    if (node == nullptr) return "-";
    if (node->isLeaf()) {
        std::string text = "[";
        for (std::size_t i = 0; i < node->tabs.size(); ++i) {
            if (i) text += ",";
            text += node->tabs[i];
            // An index outside the tabs puts no star anywhere, so a wrong selection shows up as a
            // text mismatch.
            if (static_cast<int>(i) == node->selected) text += "*";
        }
        return text + "]";
    }
    // Brackets go round every split, so the nesting can be read back: "([message*] | ([stage*] /
    // [asset*]))" is a side-by-side split whose second child is a stacked one.
    return "(" + Describe(node->first.get()) + (node->stacked ? " / " : " | ") +
           Describe(node->second.get()) + ")";
}

// Floating panels have no leaf, so they come from placedKeys and are added after the trees. A
// panel that was removed altogether leaves no trace in the text, which is how removing and
// floating are told apart.
std::string Describe(const DockModel& model) {
    std::string text = "left=" + Describe(model.root(kLeft)) +
                       " right=" + Describe(model.root(kRight)) +
                       " down=" + Describe(model.root(kDown));
    for (const std::string& key : model.placedKeys())
        if (model.isFloating(key)) text += " float=" + key;
    return text;
}

/// The default layout: Hierarchy and Table left, Editable and History right, Message and Asset
/// side by side below.
void Default(DockModel& model) {
    model.clear();
    // The leaf has to exist before addTab can name it by id. The first tab added stays the shown
    // one: after "stage" and "table" the leaf reads [stage*,table].
    model.appendLeaf(kLeft, L1);
    model.addTab(L1, "stage");
    model.addTab(L1, "table");
    model.appendLeaf(kRight, R1);
    model.addTab(R1, "editable");
    model.addTab(R1, "history");
    model.appendLeaf(kDown, D1);
    model.addTab(D1, "message");
    // The down region already holds D1, so this second append turns its root into a side-by-side
    // split with D1 first and D2 second.
    model.appendLeaf(kDown, D2);
    model.addTab(D2, "asset");
}

// Also the expected text for refused operations: a dock that returns false must leave the layout
// exactly as it was.
const std::string kDefault =
        "left=[stage*,table] right=[editable*,history] down=([message*] | [asset*])";

TEST(DockModel, DefaultLayout) {
    DockModel model;
    Default(model);
    EXPECT_EQ(Describe(model), kDefault);
    EXPECT_EQ(model.regionOf("asset"), kDown);
    EXPECT_EQ(model.leafOf("table")->id, L1);
    // Each of these three calls breaks one rule alone. The left region is valid but L1 is taken;
    // 0x41 is unused but region 4 is refused; R1 exists but "stage" already sits in L1.
    EXPECT_FALSE(model.appendLeaf(kLeft, L1)) << "ids are unique";
    EXPECT_FALSE(model.appendLeaf(4, 0x41)) << "the tool bar region takes no panels";
    EXPECT_FALSE(model.addTab(R1, "stage")) << "a panel has one place";
}

// Docking, removing, floating and reordering from the default layout; every result survives a
// round trip through the layout file's text.
TEST(DockModel, Operations) {
    using Op = std::function<bool(DockModel&)>;
    auto dock = [](const char* key, int region, unsigned leaf, DockSide side, unsigned id = N) {
        // Captures by value because the returned Op runs after this lambda's parameters are gone.
        // The id matters when a new leaf is made; docking into the centre of an existing leaf adds
        // a tab there instead.
        return Op([=](DockModel& m) { return m.dock(key, {region, leaf, side}, id); });
    };
    auto remove = [](const char* key) { return Op([=](DockModel& m) { return m.remove(key); }); };
    // The entries of ops and results pair up by index, while expected describes the model after
    // the last operation.
    struct Case {
        const char* name;
        std::vector<Op> ops;
        std::vector<bool> results;
        std::string expected;
    };
    // Leaf 0 in a target means the region as a whole. Left and Top put the new leaf first in the
    // split, Right and Bottom second. Docking also takes the panel from its old place: moving
    // "stage" to the top of D2 leaves [table*] on the left and makes D2's place ([stage*] /
    // [asset*]), while moving "message" away empties D1, so its split gives way to [asset*]. The
    // selection follows the panel and not the index: moving "table" to 0 gives [table,stage*].
    const Case cases[] = {
            {"tab into another leaf",
             {dock("message", kRight, R1, DockSide::Centre)},
             {true},
             "left=[stage*,table] right=[editable,history,message*] down=[asset*]"},
            {"below a leaf",
             {dock("message", kRight, R1, DockSide::Bottom)},
             {true},
             "left=[stage*,table] right=([editable*,history] / [message*]) down=[asset*]"},
            {"left of a leaf",
             {dock("asset", kLeft, L1, DockSide::Left)},
             {true},
             "left=([asset*] | [stage*,table]) right=[editable*,history] down=[message*]"},
            {"beside the whole region",
             {dock("asset", kDown, 0, DockSide::Top)},
             {true},
             "left=[stage*,table] right=[editable*,history] down=([asset*] / [message*])"},
            {"into a leaf of a split",
             {dock("stage", kDown, D2, DockSide::Top)},
             {true},
             "left=[table*] right=[editable*,history] down=([message*] | ([stage*] / [asset*]))"},
            {"an emptied region takes a panel whole",
             {remove("stage"), remove("table"), dock("history", kLeft, 0, DockSide::Centre)},
             {true, true, true},
             "left=[history*] right=[editable*] down=([message*] | [asset*])"},
            {"the middle of a region holding panels is no target",
             {dock("message", kRight, 0, DockSide::Centre)},
             {false},
             kDefault},
            {"the only tab cannot split its own leaf",
             {dock("message", kDown, D1, DockSide::Right)},
             {false},
             kDefault},
            {"its own leaf's middle shows it",
             {dock("table", kLeft, L1, DockSide::Centre)},
             {true},
             "left=[stage,table*] right=[editable*,history] down=([message*] | [asset*])"},
            {"its own leaf's edge splits it",
             {dock("table", kLeft, L1, DockSide::Bottom)},
             {true},
             "left=([stage*] / [table*]) right=[editable*,history] down=([message*] | "
             "[asset*])"},
            {"unknown leaf", {dock("message", kRight, 0x77, DockSide::Centre)}, {false}, kDefault},
            {"leaf of another region",
             {dock("message", kRight, L1, DockSide::Centre)},
             {false},
             kDefault},
            {"the tool bar region takes no panels",
             {dock("message", 4, 0, DockSide::Centre)},
             {false},
             kDefault},
            {"a new leaf needs an unused id",
             {dock("message", kRight, R1, DockSide::Top, L1),
              dock("message", kRight, R1, DockSide::Top, 0)},
             {false, false},
             kDefault},
            {"removing a leaf's last tab collapses its split",
             {remove("message"), remove("message")},
             {true, false},
             "left=[stage*,table] right=[editable*,history] down=[asset*]"},
            {"removing the shown tab shows its neighbour",
             {dock("table", kLeft, L1, DockSide::Centre), remove("table")},
             {true, true},
             "left=[stage*] right=[editable*,history] down=([message*] | [asset*])"},
            {"removing a tab before the shown one keeps it shown",
             {dock("history", kRight, R1, DockSide::Centre), remove("editable")},
             {true, true},
             "left=[stage*,table] right=[history*] down=([message*] | [asset*])"},
            {"tab order",
             {[](DockModel& m) { return m.moveTab("table", 0); },
              [](DockModel& m) { return m.moveTab("nothing", 0); }},
             {true, false},
             "left=[table,stage*] right=[editable*,history] down=([message*] | [asset*])"},
            {"floating and back",
             {[](DockModel& m) {
                  m.makeFloating("asset");
                  // Checked in the middle of the case because the dock that follows gives "asset"
                  // a leaf again, and the final text could not show that it had floated.
                  return m.isFloating("asset") && m.leafOf("asset") == nullptr;
              },
              dock("asset", kRight, R1, DockSide::Centre)},
             {true, true},
             "left=[stage*,table] right=[editable,history,asset*] down=[message*]"},
            {"floating stays floating",
             {[](DockModel& m) {
                 m.makeFloating("asset");
                 // Nothing is checked here; the value just fills the slot in results, and the "
                 // float=asset" in the expected text does the checking.
                 return true;
             }},
             {true},
             "left=[stage*,table] right=[editable*,history] down=[message*] float=asset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DockModel model;
        Default(model);
        // Stops the test before the loop below, which reads results at the index of each
        // operation.
        ASSERT_EQ(c.ops.size(), c.results.size());
        for (std::size_t i = 0; i < c.ops.size(); ++i)
            EXPECT_EQ(c.ops[i](model), c.results[i]) << i;
        EXPECT_EQ(Describe(model), c.expected);
        // Round trip through the layout file's text.
        const std::string text = model.serialise();
        DockModel read;
        // restore reports whether it read anything into the model, so its result is compared with
        // the source model not being empty.
        EXPECT_EQ(read.restore(text), !model.empty());
        EXPECT_EQ(Describe(read), c.expected);
        // Comparing the text again covers what Describe leaves out, such as leaf ids and split
        // ratios.
        EXPECT_EQ(read.serialise(), text);
    }
}

// Layout files as the editor finds them: damaged, of panels that no longer exist, or edited by
// hand. What cannot be used is dropped; the rest is kept.
TEST(DockModel, Restore) {
    // The panels that exist, as far as prune below is told. Names such as "window.gone" are
    // well-formed in the text and drop out because they are not in this set.
    const std::set<std::string> known = {"stage",   "table",   "editable",
                                         "history", "message", "asset"};
    struct Case {
        const char* name;
        const char* text;
        std::string expected;
        std::string windows; ///< "x,y,w,h:key key;..."
    };
    // The digits after the slash walk the tree from the region's root: 0 is the first child, 1 the
    // second, so down/01 is the second child of the first. A split line gives h for side by side
    // or v for stacked, then the ratio. A leaf line gives the id in hex and the index of the shown
    // tab; an index of 9 with two tabs ends at the last one, and a missing index still leaves a
    // usable leaf. Where a panel is named in several places, the first counts: "stage" and "table"
    // have leaves already, so the window keeps just "history".
    const Case cases[] = {
            {"written by the editor",
             "Split=down/ h 0.3000\nLeaf=down/0 00000031 0\nTab=down/0 message\n"
             "Leaf=down/1 00000032 1\nTab=down/1 asset\nTab=down/1 stage\n"
             "Leaf=left/ 00000011 0\nTab=left/ table\nFloating=history\n"
             "Window=10 20 300 200 editable\n",
             "left=[table*] right=- down=([message*] | [asset,stage*]) float=history",
             "10,20,300,200:editable;"},
            {"panels that no longer exist",
             "Split=right/ v 0.5\nLeaf=right/0 00000021 0\nTab=right/0 window.gone\n"
             "Leaf=right/1 00000022 0\nTab=right/1 editable\nTab=right/1 also.gone\n"
             "Floating=gone.too\nWindow=1 2 300 200 gone asset\nWindow=5 5 50 50 gone\n",
             "left=- right=[editable*] down=-", "1,2,300,200:asset;"},
            {"a split with a child missing gives way to the other",
             "Split=left/ v 0.5\nLeaf=left/1 00000011 0\nTab=left/1 stage\n"
             "Split=down/ h 0.5\nSplit=down/0 v 0.5\nLeaf=down/01 00000031 0\nTab=down/01 asset\n",
             "left=[stage*] right=- down=[asset*]", ""},
            {"a panel named twice keeps its first place",
             "Leaf=left/ 00000011 0\nTab=left/ stage\nTab=left/ stage\n"
             "Leaf=right/ 00000021 0\nTab=right/ stage\nTab=right/ table\nFloating=table\n"
             "Window=0 0 100 100 table stage history\n",
             "left=[stage*] right=[table*] down=-", "0,0,100,100:history;"},
            {"a leaf id used twice",
             "Split=left/ v 0.5\nLeaf=left/0 00000011 0\nTab=left/0 stage\n"
             "Leaf=left/1 00000011 0\nTab=left/1 table\n",
             "left=[stage*] right=- down=-", ""},
            {"tabs before their leaf, the shown tab out of range",
             "Tab=left/ stage\nTab=left/ table\nLeaf=left/ 00000011 9\n",
             "left=[stage,table*] right=- down=-", ""},
            {"lines that do not parse",
             "Split=left/ x 0.5\nLeaf=left/ zz 0\nLeaf=left/2 00000011 0\nLeaf=middle/ 00000011 0\n"
             "Leaf=up/ 00000041 0\nTab=up/ stage\nLeaf=right/ 00000000 0\nTab=right/ stage\n"
             "Leaf=down/ 00000031\nTab=down/ message\nnonsense\n=\nWindow=1 2 -3 4 asset\n"
             "Window=1 2\nFloating=\n",
             "left=- right=- down=[message*]", ""},
            {"nothing", "", "left=- right=- down=-", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DockModel model;
        model.restore(c.text);
        // restore is not told which panels exist, so this second step drops the unknown ones.
        // Places left empty go too: the right split with one leaf of unknown panels ends as
        // [editable*], and a window whose panels are all unknown disappears.
        model.prune([&](const std::string& key) { return known.count(key) != 0; });
        EXPECT_EQ(Describe(model), c.expected);
        std::string windows;
        // Window records are not part of the trees that Describe prints, so they get their own
        // text for comparison.
        for (const DockWindowRecord& w : model.windows) {
            windows += std::to_string(w.x) + "," + std::to_string(w.y) + "," +
                       std::to_string(w.width) + "," + std::to_string(w.height) + ":";
            for (std::size_t i = 0; i < w.keys.size(); ++i) windows += (i ? " " : "") + w.keys[i];
            windows += ";";
        }
        EXPECT_EQ(windows, c.windows);
    }
}

TEST(DockModel, SplitRatiosAreKeptAndClamped) {
    struct Case {
        const char* ratio;
        float expected;
    };
    // Finite ratios are clamped to 0.05 to 0.95, so neither side can shrink to nothing. Values
    // that are not finite become an even split instead: "-inf" gives 0.5 and not the lower limit
    // 0.05.
    const Case cases[] = {
            {"0.3000", 0.3f}, {"0.01", 0.05f}, {"7", 0.95f}, {"nan", 0.5f}, {"-inf", 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        DockModel model;
        model.restore(std::string("Split=left/ v ") + c.ratio +
                      "\nLeaf=left/0 00000011 0\nTab=left/0 a\nLeaf=left/1 00000012 0\nTab=left/1 "
                      "b\n");
        // Stops before the root is dereferenced in the next check.
        ASSERT_NE(model.root(kLeft), nullptr);
        EXPECT_FLOAT_EQ(model.root(kLeft)->ratio, c.expected);
        std::vector<DockModel::LeafArea> leaves;
        // A v split divides the height: with ratio 0.3 the first leaf gets about 300 of 1000 and
        // the second the rest. Called without splitters or a bar thickness, the two heights add up
        // to the full 1000.
        model.layout(kLeft, {0, 0, 200, 1000}, leaves);
        ASSERT_EQ(leaves.size(), 2u);
        EXPECT_NEAR(leaves[0].rect.h, 1000 * c.expected, 1.0f);
        EXPECT_NEAR(leaves[0].rect.h + leaves[1].rect.h, 1000, 0.01f);
    }
}

TEST(DockModel, LayoutLeavesSplittersAndEqualDefaultShares) {
    DockModel model;
    Default(model);
    // With a third leaf the shares must come out equal even though splits have two children.
    // Halving at each split would give about 452, 224 and 224.
    model.appendLeaf(kDown, 0x33);
    model.addTab(0x33, "third");
    std::vector<DockModel::LeafArea> leaves;
    std::vector<DockModel::SplitterArea> splitters;
    // The bars come out of the width before it is shared: 908 less two bars of 4 leaves 900, or
    // 300 for each leaf.
    model.layout(kDown, {100, 500, 908, 200}, leaves, &splitters, 4.0f);
    ASSERT_EQ(leaves.size(), 3u);
    ASSERT_EQ(splitters.size(), 2u);
    // Three side by side with two 4-point bars between them: about 300 each.
    for (const auto& leaf : leaves) {
        EXPECT_NEAR(leaf.rect.w, 300.0f, 3.0f);
        EXPECT_FLOAT_EQ(leaf.rect.h, 200.0f);
    }
    EXPECT_FLOAT_EQ(leaves[0].rect.x, 100.0f);
    // The last leaf must end at the area's right edge, 100 + 908 = 1008, so no width is lost
    // between leaves and bars.
    EXPECT_NEAR(leaves[2].rect.x + leaves[2].rect.w, 1008.0f, 0.01f);
    for (const auto& splitter : splitters) EXPECT_FLOAT_EQ(splitter.rect.w, 4.0f);
}

// A window of its own's tree is one region, written as "window"; the main window's layout keeps
// each native window's tree lines with its record (a window line of an earlier version has none),
// and a window's own model reads them back.
TEST(DockModel, WindowsOfTheirOwnKeepTheirTrees) {
    // A model of this kind has the single region 0 and refuses the numbers of the main window's
    // regions.
    DockModel window(DockModel::Kind::Window);
    EXPECT_TRUE(window.takesPanels(0));
    EXPECT_FALSE(window.takesPanels(kLeft));
    EXPECT_FALSE(window.appendLeaf(kLeft, 0x78));
    ASSERT_TRUE(window.appendLeaf(0, N));
    window.addTab(N, "message");
    window.addTab(N, "asset");
    // Docking to the right of N makes a split with N first and the new leaf 0x77 second, hence
    // window/0 and window/1 in the text below.
    ASSERT_TRUE(window.dock("stage", {0, N, DockSide::Right}, 0x77));
    // Makes "asset" the shown tab, so the leaf line must carry index 1 and not the default 0.
    ASSERT_TRUE(window.select("asset"));
    const std::string tree = window.serialise();
    EXPECT_EQ(tree, "Split=window/ h 0.5000\nLeaf=window/0 00000099 1\nTab=window/0 message\n"
                    "Tab=window/0 asset\nLeaf=window/1 00000077 0\nTab=window/1 stage\n");

    DockModel main;
    Default(main);
    // These panels are about to be listed in window records. They leave the trees first because a
    // panel has one place, and a record's key that already has a leaf is dropped on reading.
    main.remove("message");
    main.remove("asset");
    main.remove("stage");
    main.remove("history");
    // Position and size come first, then the panels and the text of the window's tree. The second
    // record has an empty tree, so the reader must keep a window that comes with no tree lines.
    main.windows.push_back({10, 20, 300, 200, {"message", "asset", "stage"}, tree});
    main.windows.push_back({400, 20, 300, 200, {"history"}, ""});
    DockModel read;
    read.restore(main.serialise());
    EXPECT_EQ(Describe(read), "left=[table*] right=[editable*] down=-");
    ASSERT_EQ(read.windows.size(), 2u);
    EXPECT_EQ(read.windows[0].keys, (std::vector<std::string>{"message", "asset", "stage"}));
    // The main model carries the window's tree as text and must give it back unchanged, since the
    // window's own model parses it below.
    EXPECT_EQ(read.windows[0].tree, tree);
    EXPECT_EQ(read.windows[1].tree, "");
    DockModel again(DockModel::Kind::Window);
    again.restore(read.windows[0].tree);
    EXPECT_EQ(Describe(again.root(0)), "([message,asset*] | [stage*])");

    // Tree lines with no window before them, or after a window line that is refused, go nowhere;
    // a window's model takes no main-window regions and no window lines.
    DockModel stray;
    // Three trees, of which one has a home: the first comes before any window line, the second
    // follows a window of negative width, and the third follows a valid window. The second must
    // not attach itself to a window read later.
    stray.restore("Leaf=window/ 00000099 0\nTab=window/ message\nWindow=1 2 -3 4 asset\n"
                  "Leaf=window/ 00000098 0\nTab=window/ asset\nWindow=5 6 70 80 stage\n"
                  "Leaf=window/ 00000097 0\nTab=window/ stage\n");
    ASSERT_EQ(stray.windows.size(), 1u);
    EXPECT_EQ(stray.windows[0].tree, "Leaf=window/ 00000097 0\nTab=window/ stage\n");
    DockModel foreign(DockModel::Kind::Window);
    foreign.restore("Leaf=left/ 00000011 0\nTab=left/ stage\nWindow=5 6 70 80 asset\n");
    // Neither the left region nor the window line is taken, so nothing remains, not even a window
    // record.
    EXPECT_TRUE(foreign.empty());
}

// The sizes the author gave the regions are kept; sizes that are not sizes are not.
TEST(DockModel, RegionSizesAreKept) {
    DockModel model;
    Default(model);
    model.setSize(kLeft, 312.5f);
    model.setSize(kDown, 400.0f);
    // A negative size clears the region's size, which then reads as 0 after the round trip.
    model.setSize(kRight, -3.0f); // forgotten
    DockModel read;
    read.restore(model.serialise());
    EXPECT_FLOAT_EQ(read.size(kLeft), 312.5f);
    EXPECT_FLOAT_EQ(read.size(kDown), 400.0f);
    EXPECT_FLOAT_EQ(read.size(kRight), 0.0f);
    // Reads into the same model, so the earlier 312.5 and 400 must not survive: "nan" and a line
    // without a number both leave 0. A finite size that is too large is kept but limited, 1e9
    // becoming 16384.
    read.restore("Size=left nan\nSize=middle 40\nSize=down\nSize=right 1e9\nSize=up 50\n");
    EXPECT_FLOAT_EQ(read.size(kLeft), 0.0f);
    EXPECT_FLOAT_EQ(read.size(kDown), 0.0f);
    EXPECT_FLOAT_EQ(read.size(kRight), 16384.0f);
    EXPECT_FLOAT_EQ(read.size(4), 0.0f); // the tool bar's region takes no panels
}

// What the mouse is over while a panel is dragged, and the place it would take.
TEST(DockModel, HitTestAndPreview) {
    DockModel model;
    Default(model);
    model.remove("editable");
    model.remove("history"); // the right region is empty
    // Indexed by region number, so each rectangle has to sit at its region's own index.
    DockRect areas[DockModel::kRegions];
    areas[kLeft] = {0, 0, 200, 600};
    // Overlaps the down region from x 900 to 1000 and y 450 to 600. The point (950, 525) lies in
    // both, and the region that holds panels must win.
    areas[kRight] = {900, 0, 300, 600}; // empty: where it would be, over the down region's end
    areas[kDown] = {200, 450, 800, 150};
    areas[5] = {200, 0, 800, 450}; // the scene: no target
    struct Case {
        const char* name;
        float x, y;
        DockTarget target;
        DockRect preview;
    };
    // The edge zones are a quarter of the leaf deep, but the preview shows the half the new leaf
    // would take. L1 is 200 by 600, so its top zone ends at y 150: 140 is Top with a preview 300
    // high, 160 is Centre with the whole leaf. The down region splits at x 600; 590 is 390 of 400
    // into D1, so it is Right, with D1's right half from 400 as the preview.
    const Case cases[] = {
            {"middle of a leaf", 100, 300, {kLeft, L1, DockSide::Centre}, {0, 0, 200, 600}},
            {"top quarter", 100, 100, {kLeft, L1, DockSide::Top}, {0, 0, 200, 300}},
            {"bottom quarter", 100, 560, {kLeft, L1, DockSide::Bottom}, {0, 300, 200, 300}},
            {"left edge", 20, 300, {kLeft, L1, DockSide::Left}, {0, 0, 100, 600}},
            // The outer quarter ends a quarter of the way in: just past it, the middle.
            {"inside the top quarter", 100, 140, {kLeft, L1, DockSide::Top}, {0, 0, 200, 300}},
            {"just past the top quarter",
             100,
             160,
             {kLeft, L1, DockSide::Centre},
             {0, 0, 200, 600}},
            {"just past the left quarter",
             55,
             300,
             {kLeft, L1, DockSide::Centre},
             {0, 0, 200, 600}},
            {"right edge of the first of two",
             590,
             525,
             {kDown, D1, DockSide::Right},
             {400, 450, 200, 150}},
            {"left edge of the second",
             610,
             525,
             {kDown, D2, DockSide::Left},
             {600, 450, 200, 150}},
            {"an empty region", 1100, 100, {kRight, 0, DockSide::Centre}, {900, 0, 300, 600}},
            {"a region that holds panels before an empty one over it",
             950,
             525,
             {kDown, D2, DockSide::Right},
             {800, 450, 200, 150}},
            {"the scene", 600, 200, {}, {}},
            {"outside", -5, 300, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DockTarget t = model.hitTest(areas, c.x, c.y);
        EXPECT_EQ(t.region, c.target.region);
        EXPECT_EQ(t.leaf, c.target.leaf);
        EXPECT_EQ(t.side, c.target.side);
        // Takes the target that hitTest returned, as a drag would, so the two methods are checked
        // together. For a miss, the preview must be an empty rectangle.
        const DockRect r = model.previewRect(areas, t);
        EXPECT_FLOAT_EQ(r.x, c.preview.x);
        EXPECT_FLOAT_EQ(r.y, c.preview.y);
        EXPECT_FLOAT_EQ(r.w, c.preview.w);
        EXPECT_FLOAT_EQ(r.h, c.preview.h);
    }
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
