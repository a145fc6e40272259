// Finders: the searchable lists behind the object and coordinate-system pickers, their
// keyboard navigation, and the picker protocol driven through a filtered combo under scripted
// input.
#include "Studio/Widgets/HeadlessImGui.h"

#include "Studio/IntegrationUI/Document/DocumentTestSupport.h"
#include "Tarn/Coord/CRS.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FinderContextRenderUI.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

using Coord::CRS;
using Coord::CRSRegistry;
using ObjectFinder = Impl::FinderContextRenderUI<Identifiable>;
using CRSFinder = Impl::FinderContextRenderUI<const CRS>;

/// Layers named out of order, one hidden, in a project of their own.
struct ObjectFinderTest : ::testing::Test {
    // The fixture's own layer becomes "m" and the others join as b, Z, a, so named[0] is "b",
    // named[1] is "Z" and named[2] is "a". No test can pass by creation order, since the expected
    // order is Z, a, b, m.
    ObjectFinderTest() {
        fixture.layer->SetName("m");
        for (const char* name : {"b", "Z", "a"}) named.push_back(AddLayer(name));
        hidden = AddLayer("hidden");
        hidden->setHidden(true);
    }
    // Links both directions by hand: the layer points at its stage and the stage lists the layer.
    // Setting just one would leave the fixture's model inconsistent.
    Layer* AddLayer(const char* name) {
        Layer* layer = Project::CreateItem<Layer>(fixture.project, name);
        layer->stage = fixture.stage;
        fixture.stage->layers.push_back(layer);
        return layer;
    }
    std::vector<std::string> names(const FinderContext<Identifiable>& finder) const {
        std::vector<std::string> out;
        for (Identifiable* entry : finder.list)
            out.push_back(entry != nullptr ? entry->GetName() : "<none>");
        return out;
    }
    Testing::ProjectFixture fixture;
    std::vector<Layer*> named;
    Layer* hidden = nullptr;
};

TEST_F(ObjectFinderTest, ListsLiveVisibleObjectsOfTheTypeSortedBytewise) {
    ObjectFinder finder;
    // Without a type only the none entry is offered (when allowed).
    finder.setContext(fixture.project);
    EXPECT_EQ(names(finder), std::vector<std::string>{"<none>"});
    // setContext() skips the rebuild when nothing changed, as the refreshed checks further down
    // show, so the state is reset before each new set of options.
    finder.reset();
    finder.allowNone = false;
    finder.setContext(fixture.project);
    EXPECT_TRUE(finder.list.empty());

    finder.reset();
    finder.allowNone = true;
    finder.type = typeid(Layer);
    finder.setContext(fixture.project);
    EXPECT_TRUE(finder.refreshed);
    // "Z" sorts before the lower-case names; the hidden layer is not listed.
    EXPECT_EQ(names(finder), (std::vector<std::string>{"<none>", "Z", "a", "b", "m"}));
    // named[1] is "Z", the first by byte order. Its index is 1 because the none entry takes index
    // 0.
    EXPECT_EQ(finder.highlighted, named[1]) << "the first real entry is highlighted";
    EXPECT_EQ(finder.highlightedIndex, 1);
    EXPECT_TRUE(finder.isMissing(hidden));

    // Nothing changed: no rebuild. A new object moves the type's version: rebuilt.
    finder.setContext(fixture.project);
    EXPECT_FALSE(finder.refreshed);
    Layer* added = AddLayer("c");
    finder.setContext(fixture.project);
    EXPECT_TRUE(finder.refreshed);
    EXPECT_EQ(names(finder), (std::vector<std::string>{"<none>", "Z", "a", "b", "c", "m"}));

    // An object hidden while listed goes at the next refresh; the predicate narrows the list.
    added->setHidden(true);
    // The first argument is the current value, unused here. The candidate is dereferenced
    // unchecked, so this relies on the none entry never being passed to the predicate, though it
    // stays in the list.
    finder.predicate = [](const Identifiable*, const Identifiable* candidate) {
        return candidate->GetName() != "a";
    };
    finder.setContext(fixture.project);
    // "c" is gone because it was hidden, "a" because the predicate refused it.
    EXPECT_EQ(names(finder), (std::vector<std::string>{"<none>", "Z", "b", "m"}));

    // Candidates given by the picker replace the gathered ones (dead or hidden ones still drop).
    Identifiable* given[] = {named[0], hidden, named[2]};
    finder.source = given;
    finder.sourceCount = 3;
    finder.predicate = nullptr;
    finder.refresh();
    EXPECT_EQ(names(finder), (std::vector<std::string>{"<none>", "a", "b"}));
}

TEST_F(ObjectFinderTest, FilterTextHidesTheNoneEntryAndHighlightsAnExactName) {
    ObjectFinder finder;
    std::string text = "b";
    finder.type = typeid(Layer);
    // The finder keeps a pointer to the string, not a copy, so changing text below needs only a
    // refresh() to take effect.
    finder.filterText = &text;
    // With this off, the highlight expected below can come only from the exact match of the name.
    finder.highlightFirst = false;
    finder.setContext(fixture.project);
    EXPECT_EQ(names(finder), std::vector<std::string>{"b"}) << "no none entry while typing";
    EXPECT_EQ(finder.highlighted, named[0]) << "the filter equals the first entry's name";
    text = "B";
    finder.refresh();
    EXPECT_TRUE(finder.list.empty()) << "the search is case-sensitive";
    // A null highlight alone is ambiguous, since the none entry is null too. The index tells them
    // apart: -1 is no highlight, 0 is the none entry.
    EXPECT_EQ(finder.highlightedIndex, -1);
    EXPECT_EQ(finder.highlighted, nullptr);
}

TEST_F(ObjectFinderTest, MoveWrapsOrStopsAtTheEnds) {
    ObjectFinder finder;
    finder.type = typeid(Layer);
    finder.highlightFirst = false;
    finder.setContext(fixture.project); // <none> Z a b m
    ASSERT_EQ(finder.highlightedIndex, -1);
    // The list has five entries, so stepping back from index -1 lands on index 4, "m".
    finder.move(-1, true);
    EXPECT_EQ(finder.highlighted, fixture.layer) << "Up without a highlight takes the last";
    finder.move(+1, true);
    EXPECT_EQ(finder.highlightedIndex, 0) << "Down at the last wraps to the first";
    EXPECT_EQ(finder.highlighted, nullptr);
    finder.move(-1, false);
    EXPECT_EQ(finder.highlightedIndex, 0) << "without wrap the index stops at the ends";
    // From index 0 two steps reach index 2, "a"; the nine steps after that would reach 11 and are
    // clamped to 4, "m".
    finder.move(+2, false);
    EXPECT_EQ(finder.highlighted, named[2]);
    finder.move(+9, false);
    EXPECT_EQ(finder.highlighted, fixture.layer);
    finder.move(0, true);
    EXPECT_EQ(finder.highlighted, fixture.layer);

    // A highlighted entry that left the list is forgotten: the next step starts over.
    finder.highlighted = hidden;
    finder.move(+1, true);
    EXPECT_EQ(finder.highlightedIndex, 0);
}

TEST(CRSFinderTest, FiltersLabelsCaseSensitivelyAndSeparatesPriorities) {
    CRSFinder finder;
    std::string text;
    // The filter is attached but empty, which counts as nothing typed: the none entry is still
    // offered.
    finder.filterText = &text;
    finder.refresh();
    const auto& all = CRSRegistry::all();
    ASSERT_GT(finder.list.size(), all.size()) << "the none entry and the whole catalog";
    EXPECT_EQ(finder.list[0], nullptr);
    EXPECT_EQ(finder.list[1], all[0]) << "in the catalog's order, not sorted again";

    // Separators wherever the priority changes between neighbours, and only there.
    int groups = 0;
    // Starts at 2 because list[0] is null and its priority cannot be read. The step from the none
    // entry to the first system is checked on its own after the loop.
    for (std::size_t i = 2; i < finder.list.size(); ++i) {
        const bool changes = finder.list[i - 1]->priority != finder.list[i]->priority;
        EXPECT_EQ(finder.startsNewGroup(finder.list[i - 1], finder.list[i]), changes);
        groups += changes ? 1 : 0;
    }
    EXPECT_GE(groups, 1);
    EXPECT_FALSE(finder.startsNewGroup(nullptr, finder.list[1]));

    text = "WGS";
    finder.refresh();
    ASSERT_FALSE(finder.list.empty());
    for (const CRS* crs : finder.list) {
        ASSERT_NE(crs, nullptr);
        EXPECT_NE(crs->label.find("WGS"), std::string::npos) << crs->label;
    }
    text = "wgs";
    finder.refresh();
    // No size is asserted here: an empty list is a valid result when no label holds the lower-case
    // text.
    for (const CRS* crs : finder.list)
        EXPECT_EQ(crs->label.find("WGS"), std::string::npos) << crs->label;
}

// The combo's events handed to updateFilter directly, without drawing.
TEST(CRSFinderTest, EnterTakesOnlyARealHighlightAfterTyping) {
    const CRS* mercator = CRSRegistry::find("EPSG:3857");
    ASSERT_NE(mercator, nullptr);
    CRSFinder finder;
    ImGuiEx::FilteredComboState combo;
    finder.comboState = &combo;
    const CRS* accepted = mercator;
    // The opening event has to come first: it fills the list, so that highlight(nullptr) finds the
    // none entry at index 0.
    combo.event = ImGuiEx::ComboOpened;
    EXPECT_FALSE(finder.updateFilter(&accepted));
    finder.highlight(nullptr); // the none entry, as Up and Down leave it
    ASSERT_EQ(finder.highlightedIndex, 0);

    // Typing drops the none entry: the first match is highlighted, not a stale none row.
    combo.text = "EPSG:3857";
    combo.event = ImGuiEx::ComboEdited;
    // The edit must be handled before the accept event, because it rebuilds the list from
    // combo.text and moves the highlight that Enter then takes.
    finder.updateFilter(&accepted);
    combo.event = ImGuiEx::ComboAccepted;
    ASSERT_TRUE(finder.updateFilter(&accepted));
    EXPECT_EQ(accepted, mercator);

    // Nothing matches: Enter picks nothing (and does not clear the value).
    combo.text = "no such system";
    combo.event = ImGuiEx::ComboEdited;
    finder.updateFilter(&accepted);
    EXPECT_TRUE(finder.list.empty());
    combo.event = ImGuiEx::ComboAccepted;
    // With an empty list the highlight is null, just as on the none entry. Returning true here
    // would overwrite the caller's value with null.
    EXPECT_FALSE(finder.updateFilter(&accepted));
    EXPECT_EQ(accepted, mercator);
}

/// A CRS picker in a host window driven frame by frame with keys and clicks.
class FinderPickerTest : public ::testing::Test {
protected:
    // Freely chosen indices into io.KeysDown; the KeyMap entries set in the constructor tie them
    // to ImGui's own keys.
    enum Key { kEnter = 1, kUp, kDown, kEscape };

    // Members are built before this body runs, so the ImGui context that GetIO() needs already
    // exists.
    FinderPickerTest() {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = kEnter;
        io.KeyMap[ImGuiKey_UpArrow] = kUp;
        io.KeyMap[ImGuiKey_DownArrow] = kDown;
        io.KeyMap[ImGuiKey_Escape] = kEscape;
    }

    void frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 600));
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImGui::PushID("crs");
        const CRS* picked = nullptr;
        CRSFinder::Request request;
        request.committed = value;
        request.predicate = predicate;
        request.finder = &finder;
        // The return value, not the pointer, signals a pick: null is a valid result when the none
        // entry is chosen. That is also why picks are counted.
        if (CRSFinder::Pick(request, &picked)) {
            value = picked;
            ++picks;
        }
        // Must follow Pick() directly, since ImGui reports the rectangle of the last submitted
        // item. open() clicks the centre of it.
        frameRect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::PopID();
        ImGui::End();
        ImGui::Render();
    }
    // ImGui detects a press by comparing frames. Without the second frame with the key up, a
    // following press of the same key would look like one held key.
    void press(Key key) {
        ImGui::GetIO().KeysDown[key] = true;
        frame();
        ImGui::GetIO().KeysDown[key] = false;
        frame();
    }
    // Queues one character per byte, so the text has to be ASCII. The first frame feeds the queue
    // to the active text field, the second lets the list settle on the edit.
    void type(const std::string& text) {
        for (char c : text) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
        frame();
        frame();
    }
    // The first frame only finds out where the combo is. Button down and up need a frame each to
    // count as a click, and the last one gives the popup a frame of its own.
    void open() {
        frame();
        ImGui::GetIO().MousePos = frameRect.GetCenter();
        ImGui::GetIO().MouseDown[0] = true;
        frame();
        ImGui::GetIO().MouseDown[0] = false;
        frame();
        frame();
    }
    bool isOpen() const { return !ImGui::GetCurrentContext()->OpenPopupStack.empty(); }

    Studio::Testing::HeadlessImGui imgui{ImVec2(1280, 800)};
    CRSFinder finder;
    // Left empty unless a test sets it, in which case it must be set before open() so that the
    // first list is already narrowed.
    CRSFinder::Predicate predicate;
    const CRS* value = nullptr;
    int picks = 0;
    ImRect frameRect;
};

TEST_F(FinderPickerTest, TypingFiltersHighlightsAndEnterPicks) {
    const CRS* mercator = CRSRegistry::find("EPSG:3857");
    ASSERT_NE(mercator, nullptr);
    open();
    ASSERT_TRUE(isOpen());
    EXPECT_EQ(finder.list.front(), nullptr) << "nothing typed: the none entry leads";
    type("EPSG:3857");
    ASSERT_FALSE(finder.list.empty());
    EXPECT_EQ(finder.list.front(), mercator);
    for (const CRS* crs : finder.list) EXPECT_NE(crs->label.find("EPSG:3857"), std::string::npos);
    EXPECT_EQ(finder.highlighted, mercator);
    // Later frames keep the typed filter, although the combo's text echoes the highlight.
    frame();
    frame();
    EXPECT_EQ(finder.list.front(), mercator);
    const std::size_t matches = finder.list.size();
    // Down and Up cancel out whatever the number of matches: with several the highlight goes from
    // 0 to 1 and back, with a single one both steps wrap onto the same row.
    press(kDown);
    press(kUp);
    EXPECT_EQ(finder.list.size(), matches) << "the arrows keep what was typed as the filter";
    EXPECT_EQ(finder.highlighted, mercator);
    press(kEnter);
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(value, mercator);
    EXPECT_EQ(finder.acceptedText, "EPSG:3857") << "what was typed";
    // The popup's closing is observed one frame after the pick, and the finder is reset with it,
    // dropping its pointer to the filter text.
    frame();
    EXPECT_FALSE(isOpen());
    EXPECT_TRUE(finder.list.empty()) << "closing resets the finder";
    EXPECT_EQ(finder.filterText, nullptr);
}

TEST_F(FinderPickerTest, ArrowsWrapAndEnterOnTheNoneEntryPicksNothing) {
    value = CRSRegistry::find("EPSG:4326");
    ASSERT_NE(value, nullptr);
    open();
    // The committed value is highlighted when the list opens.
    EXPECT_EQ(finder.highlighted, value);
    const std::size_t count = finder.list.size();
    finder.highlight(nullptr); // the none entry at the top
    ASSERT_EQ(finder.highlightedIndex, 0);
    press(kUp);
    EXPECT_EQ(finder.highlightedIndex, int(count) - 1) << "Up at the top wraps to the last";
    frame();
    frame();
    EXPECT_EQ(finder.list.size(), count) << "the echoed highlight does not become a filter";
    EXPECT_EQ(finder.highlightedIndex, int(count) - 1);
    press(kDown);
    EXPECT_EQ(finder.highlightedIndex, 0) << "Down at the last wraps to the first";
    EXPECT_EQ(finder.highlighted, nullptr);
    press(kEnter);
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(value, nullptr) << "Enter on the none entry picks the none value";
}

TEST_F(FinderPickerTest, ClickingARowPicksItAndThePredicateNarrowsTheList) {
    predicate = [](const CRS*, const CRS* candidate) { return !candidate->projected; };
    open();
    ASSERT_GT(finder.list.size(), 2u);
    for (std::size_t i = 1; i < finder.list.size(); ++i) EXPECT_FALSE(finder.list[i]->projected);
    // Index 2 is the third row: the none entry is row 0 and the first system row 1.
    const CRS* second = finder.list[2];
    // Rows are one frame high without spacing, and so is a separator row.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_FALSE(g.OpenPopupStack.empty());
    ImGuiWindow* popup = g.OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    const std::size_t target = 2;
    float y = popup->DC.CursorStartPos.y;
    // Adds up the top of the target row: one height for each of the two rows before it, plus one
    // for each separator passed. With h as the frame height, row 2 starts at 2h, or at 3h if its
    // priority differs from row 1's.
    for (std::size_t i = 0; i <= target; ++i) {
        if (i > 0 && finder.startsNewGroup(finder.list[i - 1], finder.list[i]))
            y += ImGui::GetFrameHeight();
        if (i < target) y += ImGui::GetFrameHeight();
    }
    const ImVec2 row(popup->DC.CursorStartPos.x + 20.0f, y + ImGui::GetFrameHeight() * 0.5f);
    ImGui::GetIO().MousePos = row;
    // The mouse rests on the row for one frame before the button goes down, so the popup's row is
    // hovered when the click begins.
    frame();
    ImGui::GetIO().MouseDown[0] = true;
    frame();
    ImGui::GetIO().MouseDown[0] = false;
    frame();
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(value, second);
    frame();
    EXPECT_FALSE(isOpen());
}

TEST(FinderStateTableTest, OneStatePerIdAndEntryType) {
    ObjectFinder& objects = ObjectFinder::ForId(0x5eed);
    EXPECT_EQ(&ObjectFinder::ForId(0x5eed), &objects);
    EXPECT_NE(static_cast<void*>(&ObjectFinder::ForId(0x5eee)), static_cast<void*>(&objects));
    // Changing a field through the reference and reading it through a new lookup shows that
    // ForId() hands out the stored state itself, not a copy.
    objects.noneText = "kept";
    EXPECT_EQ(ObjectFinder::ForId(0x5eed).noneText, "kept");
    // Uses an id not touched above, so the text read is the one a new state starts with.
    EXPECT_EQ(CRSFinder::ForId(0x5ef0).noneText, "-") << "created with the defaults";
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
