// The data tables of POIs and graph nodes under scripted input: columns, multi-key sorting,
// filters, the select-all button, arrow-key navigation and the inline edits.
#include "EditableTestSupport.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"
#include "Tarn/Studio/IntegrationUI/Document/EditableRegistry.h"
#include "Tarn/Studio/IntegrationUI/Editable/DataTableContext.h"
#include "Tarn/Studio/IntegrationUI/Editable/SortNearlySorted.h"
#include "Tarn/Studio/IntegrationUI/Editable/DataTables.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;

namespace {

// Drives the POI and graph node tables through simulated mouse and keyboard frames, then checks
// row order, selection and undo entries. The fixture fills the category catalog and five POIs and
// resets both table contexts, since catalog and contexts are reached through global accessors and
// would carry state from test to test. A test passes a body that draws one table to the helpers,
// which run frames with it, find a widget by its ImGui id and click there. Two plain tests compare
// the sorting helpers with a full sort on random data, without any drawing.
constexpr int kUpKey = 2;
constexpr int kDownKey = 3;

// The registry hands back a base pointer, so the cast holds only while the entry found under
// typeid(T) is a DataTableContext<T>. The result is dereferenced directly: a context for T has to
// be registered before the first call.
template <class T> DataTableContext<T>& ContextOf() {
    auto* context = DataTableContextRegistry::Instance().Find(typeid(T));
    return *static_cast<DataTableContext<T>*>(context);
}

class DataTables : public InspectorTest {
protected:
    DataTables() {
        LocaleConfig::Current().primary = 0; // en_US
        ImGuiIO& io = ImGui::GetIO();
        // ImGui's arrow keys are mapped to slots of KeysDown; key() sets those slots, so both have
        // to use the same constants.
        io.KeyMap[ImGuiKey_UpArrow] = kUpKey;
        io.KeyMap[ImGuiKey_DownArrow] = kDownKey;
        CategoryCatalog& catalog = CategoryCatalog::Get();
        catalog.clear();
        std::istringstream csv("#NCODE,SEC1,SEC2,SEC3,DP_CODE,VISIBILITY,DISPLAY,QUICK\n"
                               "100,Zoo,,,100,2,1,0\n"
                               "200,Cafe,Coffee,,200,2,1,0\n"
                               "300,Bank,,,300,2,1,0\n");
        // The codes run 100, 200, 300 while their names run Zoo, Cafe, Bank, so sorting by code
        // and sorting by name give opposite orders.
        EXPECT_TRUE(catalog.loadCsv(csv, ',', true));
        // P1 .. P5: categories 300, 100, 200, 100, 300 with labels that sort apart.
        struct Row {
            const char* label;
            std::int32_t category;
            std::int32_t visibility;
        } rows[] = {{"Gate B", 300, 1},
                    {"Gate A", 100, 3},
                    {"Shop", 200, 1},
                    {"gate C", 100, 2},
                    {"Atm", 300, 3}};
        pois.push_back(f.p1);
        // pois[0] is the fixture's own p1; i = 1 and 2 go to layer l1, 3 and 4 to l2, so the table
        // has to gather its rows across layers.
        for (int i = 1; i < 5; ++i) pois.push_back(f.AddTo<POIItem>(i < 3 ? f.l1 : f.l2, "P"));
        for (int i = 0; i < 5; ++i) {
            pois[i]->textDisplay.texts[0] = rows[i].label;
            pois[i]->category = rows[i].category;
            pois[i]->visibility = rows[i].visibility;
        }
        // The contexts outlive a test; without the reset, filters and sort order of the previous
        // test would still apply.
        ContextOf<POIItem>().reset();
        ContextOf<GraphNodeItem>().reset();
    }
    ~DataTables() override { CategoryCatalog::Get().clear(); }

    std::function<void()> poiTable() {
        return [this] { ContextOf<POIItem>().render(f.project); };
    }
    std::function<void()> nodeTable() {
        return [this] { ContextOf<GraphNodeItem>().render(f.project); };
    }
    /// The one table drawn last.
    static ImGuiTable* Table() {
        ImGuiTable* found = nullptr;
        for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i) {
            ImGuiTable* table = GImGui->Tables.TryGetMapData(i);
            if (table != nullptr && table->LastFrameActive == GImGui->FrameCount) found = table;
        }
        return found;
    }
    /// Clicks the header of a column (with Shift to add it to the sort order).
    void clickHeader(int column, const char* name, const std::function<void()>& body, bool shift) {
        // One frame has to be drawn first, because the table id and the column's MinX and MaxX
        // exist only after the table was laid out.
        frame(body);
        ImGuiTable* table = Table();
        ASSERT_NE(table, nullptr);
        const std::string label = std::string(name) + "##" + std::to_string(column);
        // Rebuilds the header's id as ImGui does: the whole label, including the part after "##",
        // hashed with the table id as seed. Column 2 gives "Category##2"; a renamed or moved
        // column needs new arguments here.
        const ImGuiID header = ImHashStr(label.c_str(), 0, table->ID);
        const float x = 0.5f * (table->Columns[column].MinX + table->Columns[column].MaxX);
        ImVec2 at;
        ASSERT_TRUE(locate(header, body, &at, x));
        ImGui::GetIO().KeyShift = shift;
        click(at, body);
        // Shift must be released again, or the next plain click would extend the sort order
        // instead of replacing it.
        ImGui::GetIO().KeyShift = false;
    }
    // Holds the key for one frame and releases it for another, so that a second call with the same
    // key counts as a new press. Ctrl stays down through both frames.
    void key(int index, const std::function<void()>& body, bool ctrl = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeysDown[index] = true;
        frame(body);
        io.KeysDown[index] = false;
        frame(body);
        io.KeyCtrl = false;
    }
    // Reads the labels in the order of the context's rows, which is the order left by the last
    // frame drawn.
    std::vector<std::string> labels() const {
        std::vector<std::string> result;
        for (POIItem* poi : ContextOf<POIItem>().rows) result.push_back(poi->textDisplay.texts[0]);
        return result;
    }

    std::vector<POIItem*> pois;
};

TEST_F(DataTables, ComprehensiveHidesColumnsUntilUnticked) {
    frame(poiTable());
    ASSERT_NE(Table(), nullptr);
    EXPECT_EQ(Table()->ColumnsEnabledCount, 5);
    frame(nodeTable());
    EXPECT_EQ(Table()->ColumnsEnabledCount, 6);
    ImVec2 at;
    ASSERT_TRUE(locate(id("Comprehensive"), nodeTable(), &at));
    click(at, nodeTable());
    // The count is read after one more frame, which lays the table out with the box already
    // unticked: the node table goes from 6 columns to 8.
    frame(nodeTable());
    EXPECT_EQ(Table()->ColumnsEnabledCount, 8);
}

TEST_F(DataTables, RowsSortByCategoryCodeThenLabel) {
    auto body = poiTable();
    clickHeader(2, "Category", body, false);
    clickHeader(3, "Label(D)", body, true);
    // Codes 100, 100, 200, 300, 300 (not the names Zoo, Cafe, Bank); byte order of labels within.
    EXPECT_EQ(labels(), (std::vector<std::string>{"Gate A", "gate C", "Shop", "Atm", "Gate B"}));
    // Only the second key flips, so the codes stay ascending and the order reverses inside each
    // code: "gate C" before "Gate A" for 100, "Gate B" before "Atm" for 300.
    clickHeader(3, "Label(D)", body, true); // the label key turns descending
    EXPECT_EQ(labels(), (std::vector<std::string>{"gate C", "Gate A", "Shop", "Gate B", "Atm"}));
}

// An edited cell moves its row to its new place in the order, the other rows keep theirs, and a
// POI added after it shows too.
TEST_F(DataTables, AnEditedCellTakesItsPlaceInTheOrder) {
    auto body = poiTable();
    clickHeader(3, "Label(D)", body, false);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Atm", "Gate A", "Gate B", "Shop", "gate C"}));
    struct Edit {
        int poi;
        const char* label;
        std::vector<std::string> rows;
    };
    // The edits add up: each expected list includes the edits before it. The first leaves its row
    // in fourth place, as "Zebra" still falls between "Gate B" and "gate C" (capitals sort before
    // small letters); the last takes "Gate A" from second place to the end as "gate D".
    const Edit edits[] = {
            {2, "Zebra", {"Atm", "Gate A", "Gate B", "Zebra", "gate C"}},
            {4, "Aardvark", {"Aardvark", "Gate A", "Gate B", "Zebra", "gate C"}},
            {0, "Gate Z", {"Aardvark", "Gate A", "Gate Z", "Zebra", "gate C"}},
            {1, "gate D", {"Aardvark", "Gate Z", "Zebra", "gate C", "gate D"}},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.label);
        pois[std::size_t(edit.poi)]->textDisplay.texts[0] = edit.label;
        // The text is written straight into the POI, so MarkChanged is what reports the edit.
        pois[std::size_t(edit.poi)]->MarkChanged();
        frame(body);
        EXPECT_EQ(labels(), edit.rows);
    }
    // More edits between two frames than the project's log of changes keeps: the rows are
    // sorted again as a whole.
    for (int i = 0; i < 300; ++i) pois[std::size_t(i % 2)]->MarkChanged();
    pois[0]->textDisplay.texts[0] = "Zz";
    pois[0]->MarkChanged();
    frame(body);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Aardvark", "Zebra", "Zz", "gate C", "gate D"}));
    pois[0]->textDisplay.texts[0] = "Gate Z";
    pois[0]->MarkChanged();
    frame(body);
    POIItem* added = f.AddTo<POIItem>(f.l1, "P");
    // The new POI gets its label without a call to MarkChanged and must still appear in order,
    // between "Aardvark" and "Gate Z".
    added->textDisplay.texts[0] = "Bus";
    frame(body);
    EXPECT_EQ(labels(),
              (std::vector<std::string>{"Aardvark", "Bus", "Gate Z", "Zebra", "gate C", "gate D"}));
}

// Sorting rows that were sorted before some of them changed, against a full sort.
TEST(SortNearlySorted, MatchesAFullSort) {
    struct Case {
        const char* name;
        std::size_t count;
        std::size_t changed; // elements given a new random key
        bool shuffled;       // no order to start from
    };
    const Case cases[] = {{"empty", 0, 0, false},
                          {"one", 1, 1, false},
                          {"sorted", 1000, 0, false},
                          {"one changed", 1000, 1, false},
                          {"first and last", 2, 2, false},
                          {"a few changed", 1000, 7, false},
                          {"many changed", 1000, 400, false},
                          {"shuffled", 1000, 0, true},
                          {"duplicates", 1000, 30, false}};
    // A fixed seed repeats the same data on every run, so a failing case can be reproduced.
    std::mt19937 rng(5);
    // Shared by all cases on purpose of size: it still holds what a longer case left when a
    // shorter one follows, and that must not show in the result.
    std::vector<int> scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> values(c.count);
        // With keys from 0 to 9 among 1000 elements most values are repeated, which exercises the
        // handling of equal keys.
        const int range = std::string(c.name) == "duplicates" ? 10 : 1000000;
        for (int& v : values) v = int(rng() % unsigned(range));
        std::sort(values.begin(), values.end());
        // Picks may hit the same element twice, so "changed" is an upper bound. The test for empty
        // keeps the modulo from dividing by zero.
        for (std::size_t k = 0; k < c.changed && !values.empty(); ++k) {
            values[rng() % values.size()] = int(rng() % unsigned(range));
        }
        if (c.shuffled) std::shuffle(values.begin(), values.end(), rng);
        std::vector<int> expected = values;
        std::sort(expected.begin(), expected.end());
        SortNearlySorted(values.data(), values.size(), std::less<int>(), scratch);
        EXPECT_EQ(values, expected);
    }
}

// Putting back the rows whose keys changed, comparing only them, against a full sort; rows
// listed twice, or not in the table, change nothing.
TEST(ResortMoved, MatchesAFullSortOfTheRest) {
    struct Case {
        const char* name;
        std::size_t count;
        std::vector<int> changed; // new keys of rows picked at random, in turn
        bool listOthers;          // also list rows that are not in the table, and repeats
    };
    const Case cases[] = {{"one to the front", 1000, {-1}, false},
                          {"one to the back", 1000, {2000000}, false},
                          {"one in the middle", 1000, {500000}, false},
                          {"key kept", 1000, {}, false},
                          {"several", 1000, {3, 999999, 3, 400000, 400000, 7}, false},
                          {"two rows", 2, {5, 1}, false},
                          {"strangers and repeats", 200, {10, 20}, true}};
    std::mt19937 rng(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> keys(c.count);
        for (int& key : keys) key = int(rng() % 1000000u);
        std::vector<int*> rows;
        for (int& key : keys) rows.push_back(&key);
        const auto less = [](const int* a, const int* b) { return *a < *b; };
        std::stable_sort(rows.begin(), rows.end(), less);
        std::vector<int*> moved;
        for (int key : c.changed) {
            // The same row can be picked more than once; it then keeps the last key written and is
            // listed twice in moved.
            int* row = rows[rng() % rows.size()];
            *row = key;
            moved.push_back(row);
        }
        // Lists a row whose key did not change: it has to be accepted and the order kept.
        if (c.name == std::string("key kept")) moved.push_back(rows[rows.size() / 2]);
        // With -5 the stranger would sort before every key from 0 up, so if it were taken into the
        // table it would displace a real row, which the comparison of pointers below shows.
        int stranger = -5;
        if (c.listOthers) {
            moved.push_back(&stranger);
            moved.push_back(moved.front());
        }
        std::vector<int*> scratch;
        ResortMoved(rows.data(), rows.size(), moved.data(), moved.size(), less, scratch);
        ASSERT_EQ(rows.size(), c.count);
        // Checks the order by key alone, so rows with equal keys may stand either way round.
        EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), less));
        // Sorting copies by address makes them comparable as sets: a lost, doubled or foreign row
        // makes the lists differ even when the keys are in order.
        std::vector<int*> sortedOnce = rows;
        std::sort(sortedOnce.begin(), sortedOnce.end());
        std::vector<int*> all;
        for (int& key : keys) all.push_back(&key);
        std::sort(all.begin(), all.end());
        EXPECT_EQ(sortedOnce, all); // every row once
    }
}

TEST_F(DataTables, SortPredicatesWalkTheirKeys) {
    f.n1->transitType = 6;
    f.n2->transitType = 6;
    f.n3->transitType = 0;
    f.n3->joints.insert({f.n1, 1.0f});
    // Each key is a column and a direction, 1 for ascending and 2 for descending. Elements not
    // listed are zero, and a key on column 0 ends the walk.
    const TableSortKey byJointsThenIdDown[kMaxTableSortKeys] = {{5, 1}, {1, 2}};
    const TableSortKey byStageThenName[kMaxTableSortKeys] = {{7, 1}, {2, 1}};
    // Column 0 comes first, so the id key behind it is not reached: neither node is before the
    // other. Were it read, one of the two cases would be true.
    const TableSortKey rowColumnEnds[kMaxTableSortKeys] = {{0, 1}, {1, 1}};
    struct Case {
        const TableSortKey* keys;
        GraphNodeItem* a;
        GraphNodeItem* b;
        bool before;
    } cases[] = {
            {byJointsThenIdDown, f.n3, f.n1, true}, // 0 joints (no transit type) before 1
            {byJointsThenIdDown, f.n2, f.n1, true}, // equal joints: higher id first
            {byStageThenName, f.n1, f.n2, true},    // same stage: "N1" < "N2"
            {rowColumnEnds, f.n1, f.n2, false},     {rowColumnEnds, f.n2, f.n1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareGraphNodes(c.keys, c.a, c.b), c.before)
                << c.a->GetName() << " " << c.b->GetName();
    }
    EXPECT_EQ(CountLiveJoints(f.n3), 0u);
    EXPECT_EQ(CountLiveJoints(f.n1), 1u);
    // Hiding the node at the other end is enough to drop the joint from the count of n1, from 1 to
    // 0.
    f.n2->setHidden(true);
    EXPECT_EQ(CountLiveJoints(f.n1), 0u);
}

TEST_F(DataTables, FiltersNarrowTheRows) {
    auto body = poiTable();
    frame(body);
    EXPECT_EQ(ContextOf<POIItem>().rows.size(), 5u);
    ImVec2 at;
    ASSERT_TRUE(locate(id("Label (Display)"), body, &at));
    click(at, body);
    type("Gate", body);
    EXPECT_EQ(ContextOf<POIItem>().rows.size(), 2u) << "case-sensitive: not \"gate C\"";
    // The field has to lose focus before the reset, as an active ImGui text field keeps its own
    // copy of the text and could write it back.
    clickAway(body);
    ContextOf<POIItem>().reset();
    frame(body);
    // A category text selects by the codes its search finds ("Coffee" finds 200).
    ASSERT_TRUE(locate(id("Category"), body, &at));
    click(at, body);
    type("Coffee", body);
    ASSERT_EQ(ContextOf<POIItem>().rows.size(), 1u);
    EXPECT_EQ(ContextOf<POIItem>().rows[0], pois[2]);
    // A hidden POI never becomes a row.
    clickAway(body);
    ContextOf<POIItem>().reset();
    pois[0]->setHidden(true);
    frame(body);
    EXPECT_EQ(ContextOf<POIItem>().rows.size(), 4u);
}

TEST_F(DataTables, HeaderButtonSelectsEveryRowThenClears) {
    auto body = poiTable();
    frame(body);
    // In an ImGui id everything before "###" is left out of the hash, so the button is found
    // whichever icon it shows.
    const std::string label = std::string(Tarn::kIconRectangle) + "###0.checkbox";
    const ImGuiID button = ImHashStr(label.c_str(), 0, Table()->ID);
    ImVec2 at;
    ASSERT_TRUE(locate(button, body, &at, 14.0f));
    click(at, body);
    EXPECT_EQ(f.project->selection.Count(), 5u);
    // The summary flags are read after another frame, drawn with all five rows selected.
    frame(body);
    EXPECT_EQ(ContextOf<POIItem>().view.flags & TableViewState::kSummaryMask,
              TableViewState::kSummaryAll);
    // The same button at the same place now clears, because every row is selected.
    click(at, body);
    EXPECT_EQ(f.project->selection.Count(), 0u);
}

TEST_F(DataTables, ArrowsWrapAndCtrlToggles) {
    auto body = poiTable();
    frame(body);
    // A copy of the row order, to compare with while later frames are drawn. The primary selection
    // goes through rows 4, 0 and 4, then Ctrl+Up adds row 3.
    const std::vector<POIItem*> rows = ContextOf<POIItem>().rows;
    Selection& selection = f.project->selection;
    key(kDownKey, body); // nothing selected: the last row
    EXPECT_EQ(selection.primary, rows.back());
    EXPECT_EQ(selection.Count(), 1u);
    key(kDownKey, body); // wraps to the first
    EXPECT_EQ(selection.primary, rows.front());
    key(kUpKey, body); // and back to the last
    EXPECT_EQ(selection.primary, rows.back());
    key(kUpKey, body, true); // Ctrl: the row above joins the selection
    EXPECT_EQ(selection.Count(), 2u);
    EXPECT_TRUE(selection.selected.contains(rows[rows.size() - 2]));
    selection.Reset();
    frame(body);
    key(kUpKey, body); // nothing selected: the first row
    EXPECT_EQ(selection.primary, rows.front());
}

TEST_F(DataTables, InlineEditsAreUndoableAndRaiseTheirFlags) {
    auto body = poiTable();
    // Starts with no change flags, so the pending text flag checked below comes from this edit.
    ClearChangeFlags(*f.project);
    frame(body);
    const std::vector<POIItem*> rows = ContextOf<POIItem>().rows;
    POIItem* poi = rows[1];
    // The Label(D) cell of the second row, inside the row's id scope.
    const ImGuiID tableId = Table()->ID;
    // Repeats the id path of the cell: the table id replaces the current seed, then the POI's id,
    // then the widget's name. The pushes are popped before returning, since ImGui expects a
    // balanced id stack at the end of a frame.
    const ImGuiID cell = id([&] {
        ImGui::PushOverrideID(tableId);
        ImGui::PushID(poi->GetId());
        const ImGuiID result = ImGui::GetID("##text.display");
        ImGui::PopID();
        ImGui::PopID();
        return result;
    });
    ImVec2 at;
    const float x = [&] {
        frame(body);
        return 0.5f * (Table()->Columns[3].MinX + Table()->Columns[3].MaxX);
    }();
    ASSERT_TRUE(locate(cell, body, &at, x));
    const std::string before = poi->textDisplay.texts[0];
    const int start = entries();
    click(at, body);
    type("!", body);
    type("?", body);
    clickAway(body);
    EXPECT_EQ(poi->textDisplay.texts[0], before + "!?");
    EXPECT_NE(poi->pending & POIItem::kPendingText, 0u);
    // Both characters are typed in one stay in the field, so they make a single undo entry and one
    // Undo takes back "!?" together.
    EXPECT_EQ(entries(), start + 1);
    EXPECT_EQ(ContextOf<POIItem>().rows[1], poi) << "the row keeps its place";
    Undo();
    EXPECT_EQ(poi->textDisplay.texts[0], before);
}

TEST_F(DataTables, ATransitTypeCellWritesTheNodeAtOnce) {
    auto body = nodeTable();
    ClearChangeFlags(*f.project);
    frame(body);
    GraphNodeItem* node = ContextOf<GraphNodeItem>().rows[0];
    const ImGuiID tableId = Table()->ID;
    const float x = 0.5f * (Table()->Columns[4].MinX + Table()->Columns[4].MaxX);
    const ImGuiID combo = id([&] {
        ImGui::PushOverrideID(tableId);
        ImGui::PushID(node->GetId());
        const ImGuiID result = ImGui::GetID("##combo.transit.type");
        ImGui::PopID();
        ImGui::PopID();
        return result;
    });
    ImVec2 at;
    ASSERT_TRUE(locate(combo, body, &at, x));
    click(at, body);
    // The popup's window is looked up only after a further frame has drawn the opened combo.
    frame(body);
    ImGuiContext& g = *GImGui;
    ASSERT_FALSE(g.OpenPopupStack.empty());
    ImGuiWindow* popup = g.OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    // Aims at the middle of the seventh line: 6.5 line heights below the start of the content is
    // half way down the row with index 6, the value expected in transitType. Another row height or
    // order of entries moves the target.
    const ImVec2 row(popup->DC.CursorStartPos.x + 10.0f,
                     popup->DC.CursorStartPos.y + ImGui::GetTextLineHeightWithSpacing() * 6.5f);
    const int start = entries();
    click(row, body); // "Elevator"
    // Checked without clicking away first: choosing the entry is enough to write the node.
    EXPECT_EQ(node->transitType, 6);
    EXPECT_NE(node->pending & GraphNodeItem::kPendingText, 0u);
    EXPECT_EQ(node->transitConstraintType, 3) << "no transit rule in the table";
    EXPECT_EQ(entries(), start + 1);
    EXPECT_EQ(ContextOf<GraphNodeItem>().rows[0], node);
}

} // namespace
