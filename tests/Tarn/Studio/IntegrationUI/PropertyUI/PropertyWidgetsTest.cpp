// Property widgets of the inspectors: localized labels, name tables, combos picked by scripted clicks, per-locale
// text fields and the coordinate display.
#include "Studio/Widgets/HeadlessImGui.h"

#include "Core/LogCapture.h"

#include "Studio/IntegrationUI/Command/CommandTestSupport.h"
#include "Tarn/Studio/Command/CommandHistory.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleString.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Coord/CRS.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

#include <gtest/gtest.h>
#include <math/mat4.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>

using namespace Tarn::Studio::IntegrationUI;

namespace {

class PropertyWidgets : public ::testing::Test {
protected:
    ~PropertyWidgets() override {
        LocaleConfig::Current() = saved;
        CoordinateDisplayTwoComponents() = false;
    }
    void frame(const std::function<void()>& body) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 600));
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoSavedSettings);
        body();
        ImGui::End();
        ImGui::Render();
    }
    void click(ImVec2 pos, const std::function<void()>& body) {
        ImGui::GetIO().MousePos = pos;
        ImGui::GetIO().MouseDown[0] = true;
        frame(body);
        ImGui::GetIO().MouseDown[0] = false;
        frame(body);
    }
    /// Draws the widget, opens its popup by a click on its frame, then clicks row `row` of the
    /// popup; whether the widget reported a pick in any of these frames.
    bool pickRow(int row, const std::function<bool()>& widget) {
        bool picked = false;
        ImRect frameRect;
        auto body = [&] {
            picked = widget() || picked;
            frameRect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        };
        frame(body);
        click(frameRect.GetCenter(), body);
        frame(body); // the popup has its size and place from here on
        ImGuiContext& g = *ImGui::GetCurrentContext();
        EXPECT_FALSE(g.OpenPopupStack.empty());
        if (g.OpenPopupStack.empty() || g.OpenPopupStack.back().Window == nullptr) return false;
        const ImVec2 start = g.OpenPopupStack.back().Window->DC.CursorStartPos;
        const float pitch = ImGui::GetFrameHeight(); // combo rows sit without spacing
        EXPECT_FALSE(picked);
        const ImVec2 target(start.x + 20.0f,
                            start.y + pitch * float(row) + ImGui::GetFrameHeight() * 0.5f);
        ImGui::GetIO().MousePos = target;
        frame(body);
        click(target, body);
        return picked;
    }

    Tarn::Studio::Testing::HeadlessImGui imgui{ImVec2(1280, 800)};
    LocaleConfig saved = LocaleConfig::Current();
};

TEST_F(PropertyWidgets, LabelsKeepTheirIdentityWhateverTheLanguage) {
    EXPECT_STREQ(LocalizedLabel("Name"), "Name###Name");
    EXPECT_STREQ(LocalizedLabel(""), "##");
}

TEST_F(PropertyWidgets, NameTablesHoldTheirKeysInValueOrder) {
    struct Case {
        EnumTable table;
        int count;
        int index;
        const char* key;
    } cases[] = {
            {EnumTable::AutoRotate, 4, 3, "Camera"},
            {EnumTable::EdgeDirection, 3, 2, "Bidirectional"},
            {EnumTable::LayerHint, 10, 9, "Furniture"},
            {EnumTable::Locale, 10, 4, "ja_JP"},
            {EnumTable::POIDisplay, 4, 3, "Icon and Text"},
            {EnumTable::Visibility, 4, 0, "Hidden"},
            {EnumTable::Quality, 4, 3, "Ultra High"},
            {EnumTable::TransitConstraint, 4, 3, "None"}, // "None" last here
            {EnumTable::TransitType, 16, 15, "Figment"},
    };
    for (const Case& c : cases) {
        int count = 0;
        const char* const* keys = EnumTableKeys(c.table, &count);
        ASSERT_EQ(count, c.count) << c.key;
        EXPECT_STREQ(keys[c.index], c.key);
    }
    // The locale table follows the order of the per-locale texts.
    int count = 0;
    const char* const* locales = EnumTableKeys(EnumTable::Locale, &count);
    for (int i = 0; i < count; ++i) EXPECT_STREQ(locales[i], LocaleString::kKeys[std::size_t(i)]);
    EXPECT_STREQ(AxisConventionCaption(4), "Right-handed, Y-Up (Tarn/Maya)");
    EXPECT_EQ(AxisConventionCaption(-1), nullptr);
    EXPECT_EQ(AxisConventionCaption(8), nullptr);
}

TEST_F(PropertyWidgets, CombosStoreThePickedRow) {
    int value = 0;
    EXPECT_TRUE(pickRow(
            3, [&] { return EnumCombo(EnumTable::TransitConstraint, "Constraint", &value); }));
    EXPECT_EQ(value, 3); // "None" of the transit constraints

    // The mixed combo's first row is the mixed text; entry i is stored as i + 1.
    value = 2;
    EXPECT_TRUE(
            pickRow(1, [&] { return EnumComboMixed(EnumTable::Quality, "Quality", &value, "*"); }));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(
            pickRow(0, [&] { return EnumComboMixed(EnumTable::Quality, "Quality", &value, "*"); }));
    EXPECT_EQ(value, 0);

    // Without a none text the first row is the first convention; with one, it is "not set".
    value = -1;
    EXPECT_TRUE(pickRow(0, [&] { return AxisConventionCombo("Axis", &value, nullptr); }));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(pickRow(0, [&] { return AxisConventionCombo("Axis", &value, "None"); }));
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(pickRow(7, [&] { return AxisConventionCombo("Axis", &value, "None"); }));
    EXPECT_EQ(value, 6);

    // A combo that is only drawn reports nothing.
    bool reported = false;
    frame([&] { reported = EnumCombo(EnumTable::Quality, "Idle", &value); });
    EXPECT_FALSE(reported);
}

TEST_F(PropertyWidgets, LocaleTextFieldsFollowTheEnabledLocales) {
    LocaleConfig::Current().flags = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0}; // en_US and ja_JP
    LocaleString text;
    std::vector<ImRect> fields;
    unsigned mask = 0;
    auto body = [&] {
        fields.clear();
        ImGui::PushID("texts");
        mask |= LocaleStringInput(&text, 0);
        ImGui::PopID();
    };
    frame([&] {
        body();
        fields.push_back(ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax())); // ja_JP
    });
    ASSERT_EQ(fields.size(), 1u);
    // Two fields drawn one above the other: ja_JP is the last item, en_US the one above it.
    const ImRect ja = fields[0];
    const float pitch = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y;
    const ImVec2 en(ja.GetCenter().x, ja.GetCenter().y - pitch);

    mask = 0;
    click(ja.GetCenter(), body);
    ImGui::GetIO().AddInputCharacter('k');
    frame(body);
    EXPECT_EQ(text.texts[4], "k");
    EXPECT_EQ(mask, 0x010u);

    mask = 0;
    click(en, body);
    ImGui::GetIO().AddInputCharacter('e');
    frame(body);
    EXPECT_EQ(text.texts[0], "e");
    EXPECT_EQ(mask, 0x001u);
    for (int locale : {1, 2, 3, 5, 6, 7, 8, 9})
        EXPECT_TRUE(text.texts[std::size_t(locale)].empty());
}

// Enter confirms a label field, the two-line display label too: it leaves the field and adds no
// line break however long it is held. Ctrl+Enter breaks the line on purpose.
TEST_F(PropertyWidgets, EnterConfirmsALabelField) {
    LocaleConfig::Current().flags = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}; // en_US
    ImGuiIO& io = ImGui::GetIO();
    constexpr int kEnter = 300;
    io.KeyMap[ImGuiKey_Enter] = kEnter;
    const struct {
        int lines;
        bool ctrl;
        int heldFrames; // Enter held this long (key repeat starts after about 17 frames)
        const char* text;
        bool stillEditing;
    } cases[] = {
            {2, false, 40, "Reception Desk", false},
            {0, false, 40, "Reception Desk", false},
            {2, true, 1, "Reception Desk\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << " lines" << (c.ctrl ? ", Ctrl" : ""));
        LocaleString text;
        ImRect field;
        auto body = [&] {
            ImGui::PushID("enter");
            LocaleStringInput(&text, c.lines);
            field = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            ImGui::PopID();
        };
        frame(body);
        click(field.GetCenter(), body);
        for (char ch : std::string("Reception Desk"))
            io.AddInputCharacter(static_cast<unsigned>(ch));
        frame(body);
        ASSERT_NE(ImGui::GetActiveID(), 0u);
        io.KeyCtrl = c.ctrl;
        io.KeysDown[kEnter] = true;
        for (int i = 0; i < c.heldFrames; ++i) frame(body);
        io.KeysDown[kEnter] = false;
        io.KeyCtrl = false;
        frame(body);
        EXPECT_EQ(text.texts[0], c.text);
        EXPECT_EQ(ImGui::GetActiveID() != 0, c.stillEditing);
        ImGui::ClearActiveID();
        frame(body);
    }
    io.KeyMap[ImGuiKey_Enter] = -1;
}

TEST_F(PropertyWidgets, CoordinatesShowThreeOrTwoComponents) {
    const double position[3] = {1.0, 2.0, 3.0};
    // East, north and height: x, -z and y of the scene.
    EXPECT_EQ(CoordinateText(position, false), "[ 1.000000, -3.000000, 2.000000 ]");
    EXPECT_EQ(CoordinateText(position, true), "[ 1.000000, -3.000000 ]");

    // The mode button toggles the display shared by every coordinate field.
    ImRect button;
    auto body = [&] {
        ImGui::PushID("coordinate");
        const ImVec2 start = ImGui::GetCursorScreenPos();
        InputCoordinate(position);
        button = ImRect(start, ImVec2(start.x + ImGui::GetFrameHeight() * 0.5f,
                                      start.y + ImGui::GetFrameHeight()));
        ImGui::PopID();
    };
    frame(body);
    EXPECT_FALSE(CoordinateDisplayTwoComponents());
    click(ImVec2(button.Min.x + 4.0f, button.GetCenter().y), body);
    EXPECT_TRUE(CoordinateDisplayTwoComponents());
}

TEST(TypedVertices, AbsoluteRelativeAndPolarInTheCoordinateLanguage) {
    // The drawing stands at a height of 2; the last vertex is at E 10 N 20 (scene z -20).
    const double current[3] = {0.0, 2.0, 0.0};
    const double last[3] = {10.0, 2.0, -20.0};
    struct Case {
        const char* text;
        bool hasLast;
        bool taken;
        double x, y, z;
    } cases[] = {
            {"12.5, 30", true, true, 12.5, 2.0, -30.0},
            {"[ -4; 7.25 ]", false, true, -4.0, 2.0, -7.25},
            {"  @3, -4 ", true, true, 13.0, 2.0, -16.0},
            {"@5<0", true, true, 15.0, 2.0, -20.0},
            {"@5<90", true, true, 10.0, 2.0, -25.0},
            {"@2 < 180", true, true, 8.0, 2.0, -20.0},
            {"@4<-90", true, true, 10.0, 2.0, -16.0},
            {"@1.5<+270", true, true, 10.0, 2.0, -18.5},
            {"@3, 4", false, false, 0, 0, 0}, // relative without a vertex before
            {"@5<90", false, false, 0, 0, 0},
            {"1, 2, 3", true, false, 0, 0, 0}, // the drawing's height is its stage's
            {"@5<", true, false, 0, 0, 0},
            {"@<90", true, false, 0, 0, 0},
            {"@5<90<3", true, false, 0, 0, 0},
            {"@5 metres<90", true, false, 0, 0, 0},
            {"east 5", true, false, 0, 0, 0},
            {"", true, false, 0, 0, 0},
            {"@", true, false, 0, 0, 0},
            {"@1e400<0", true, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        double out[3] = {-1.0, -1.0, -1.0};
        EXPECT_EQ(ParseNextVertexText(c.text, c.hasLast ? last : nullptr, current, out), c.taken)
                << c.text;
        if (!c.taken) {
            EXPECT_EQ(out[0], -1.0) << c.text; // left alone
            continue;
        }
        EXPECT_NEAR(out[0], c.x, 1e-12) << c.text;
        EXPECT_EQ(out[1], c.y) << c.text;
        EXPECT_NEAR(out[2], c.z, 1e-12) << c.text;
    }
    // Offsets (Move by): east and north, and the height when given.
    double offset[3] = {9.0, 9.0, 9.0};
    ASSERT_TRUE(ParseOffsetText("2, 3", offset));
    EXPECT_EQ(offset[0], 2.0);
    EXPECT_EQ(offset[1], 0.0);
    EXPECT_EQ(offset[2], -3.0);
    ASSERT_TRUE(ParseOffsetText("[ -1 0.5 4 ]", offset));
    EXPECT_EQ(offset[0], -1.0);
    EXPECT_EQ(offset[1], 4.0);
    EXPECT_EQ(offset[2], -0.5);
    EXPECT_FALSE(ParseOffsetText("1", offset));
    EXPECT_FALSE(ParseOffsetText("1, 2, 3, 4", offset));
    EXPECT_FALSE(ParseOffsetText("two, three", offset));
    EXPECT_EQ(offset[0], -1.0);
}

TEST_F(PropertyWidgets, CategoryPickerSearchesBookmarksAndRecordsPicks) {
    CategoryCatalog& catalog = CategoryCatalog::Get();
    catalog.clear();
    std::istringstream csv("#NCODE,SEC1,SEC2,SEC3,DP_CODE,VISIBILITY,DISPLAY,QUICK\n"
                           "100,Food,Cafe,,100,3,3,0\n"
                           "200,Food,Cafe,Cafe,200,3,3,0\n"
                           "300,Shops,Books,,300,3,3,1\n");
    ASSERT_TRUE(catalog.loadCsv(csv, ',', true));
    CategorySelectorState state;
    std::int32_t code = 0;
    bool picked = false;
    ImVec2 list; // top left of the scrolling list
    auto body = [&] {
        ImGui::SetNextItemWidth(300.0f);
        picked = CategorySelector(state, &code) || picked;
        list = ImGui::GetItemRectMin();
    };
    frame(body);
    const float h = ImGui::GetFrameHeight(); // known once a frame has run
    // Empty search: the "Bookmark" section holds the quick entry; nothing was picked yet.
    EXPECT_EQ(state.bookmarks.size(), 1u);
    EXPECT_TRUE(state.recent.empty());
    EXPECT_EQ(catalog.flags, 0u);

    // Rows: "Bookmark" header, entry 300, "Recent" header. Clicking the entry picks it, and the
    // next frame lists it under "Recent".
    click(ImVec2(list.x + 200.0f, list.y + h * 1.5f), body);
    EXPECT_TRUE(picked);
    EXPECT_EQ(code, 300);
    frame(body);
    ASSERT_EQ(state.recent.size(), 1u);
    EXPECT_EQ(state.recent[0]->ncode, 300);

    // Typing a search lists the matches, most occurrences first; the star bookmarks a result,
    // which then ranks first.
    state.search = "Cafe";
    catalog.flags |= CategoryCatalog::kSearchStale;
    frame(body);
    ASSERT_EQ(state.results.size(), 2u);
    EXPECT_EQ(state.results[0]->ncode, 200);
    EXPECT_EQ(state.results[1]->ncode, 100);
    picked = false;
    click(ImVec2(list.x + ImGui::GetStyle().ItemSpacing.x + 4.0f, list.y + h * 1.5f), body);
    EXPECT_FALSE(picked);
    EXPECT_EQ(code, 300);
    EXPECT_NE(catalog.FindByKey(100)->bookmarked, 0);
    frame(body);
    EXPECT_EQ(state.results[0]->ncode, 100);
    catalog.clear();
}

/// The transform fields of one model of the command fixture, with the frame's commands flushed
/// as the editor does after drawing.
class TransformFields : public PropertyWidgets {
protected:
    void draw() {
        frame([&] {
            ImGui::SetNextItemWidth(300.0f);
            InputTransform(f.m3);
        });
        Testing::Manager().Flush();
    }
    /// The centre of the first component of a field row (0 translation, 1 rotation, 2 scale).
    ImVec2 field(int row) const {
        const float h = ImGui::GetFrameHeight();
        const float top = ImGui::GetStyle().WindowPadding.y + h + ImGui::GetStyle().FramePadding.y;
        return ImVec2(30.0f, top + float(row) * (h + ImGui::GetStyle().ItemSpacing.y) + h * 0.5f);
    }
    void press(ImVec2 pos, bool down) {
        ImGui::GetIO().MousePos = pos;
        ImGui::GetIO().MouseDown[0] = down;
        draw();
    }

    Testing::CommandFixture f;
};

TEST_F(TransformFields, OneDragIsOneHistoryEntryThatUndoes) {
    draw();
    const filament::math::mat4 start = f.m3->transform();
    const int entries = Testing::Manager().History().Size();
    const ImVec2 at = field(0);
    press(at, true);
    for (int step = 1; step <= 5; ++step) press(ImVec2(at.x + 10.0f * float(step), at.y), true);
    press(ImVec2(at.x + 50.0f, at.y), false);
    draw();
    ASSERT_EQ(Testing::Manager().History().Size(), entries + 1);
    EXPECT_GT(f.m3->transform()[3].x, start[3].x + 1.0);
    EXPECT_NEAR(f.m3->transform()[3].y, start[3].y, 1e-9);
    Testing::Undo();
    EXPECT_NEAR(f.m3->transform()[3].x, start[3].x, 1e-9);
}

TEST_F(TransformFields, ATypedRotationAppliesWhenTheFieldIsLeft) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = 1;
    draw();
    const int entries = Testing::Manager().History().Size();
    const filament::math::mat4 start = f.m3->transform();
    // A double click turns the drag field into a text entry.
    const ImVec2 at = field(1);
    press(at, true);
    press(at, false);
    press(at, true);
    press(at, false);
    // The entry starts with its text selected: typing replaces it.
    for (char c : std::string("90")) io.AddInputCharacter(static_cast<unsigned>(c));
    draw();
    draw();
    EXPECT_EQ(f.m3->transform(), start); // nothing yet while typing
    io.KeysDown[1] = true;
    draw();
    io.KeysDown[1] = false;
    draw();
    ASSERT_EQ(Testing::Manager().History().Size(), entries + 1);
    EXPECT_NE(f.m3->transform(), start);
    EXPECT_NEAR(f.m3->transform()[3].x, start[3].x, 1e-9); // only the rotation changed
    Testing::Undo();
    EXPECT_EQ(f.m3->transform(), start);
}

TEST_F(TransformFields, AFieldLeftWithoutAnEditClosesItsSession) {
    draw();
    const int entries = Testing::Manager().History().Size();
    // Take the scale field: a session opens; leave it without moving: it closes, no entry.
    press(field(2), true);
    EXPECT_TRUE(Testing::Manager().History().MergeOpen());
    press(field(2), false);
    draw();
    EXPECT_FALSE(Testing::Manager().History().MergeOpen());
    EXPECT_EQ(Testing::Manager().History().Size(), entries);
}

/// Object widgets over the command fixture, with the fixture as the current project.
class ObjectWidgets : public PropertyWidgets {
protected:
    ObjectWidgets() { GlobalContext::Instance().SetEditorState(f.project); }
    ~ObjectWidgets() override { GlobalContext::Instance().SetEditorState(nullptr); }

    Testing::CommandFixture f;
};

// The coordinate row of a POI and of a route node reads where the item stands, in east, north
// and height as the status bar does (a POI at E 3 N 4 reads 3 and 4); a coordinate typed over
// it (as the row shows it, in either display) moves the item there as one history entry that
// undoes; a text that is no coordinate moves nothing and says so.
TEST_F(ObjectWidgets, ATypedCoordinateMovesAPOIOrARouteNode) {
    using filament::math::double3;
    ImGuiIO& io = ImGui::GetIO();
    constexpr int kEnter = 300;
    io.KeyMap[ImGuiKey_Enter] = kEnter;
    const double3 start(3, 0.5, -4);
    struct Case {
        Item* item;
        bool twoComponents;
        const char* typed;
        bool moves;
        double3 expected;
    } cases[] = {
            {f.p1, false, "[ 7, 1, 0.25 ]", true, {7, 0.25, -1}},
            {f.p1, true, "2, 5", true, {2, 0.5, -5}}, // the height stays
            {f.n2, false, "[ -1.5; 8.75; 0 ]", true, {-1.5, 0, -8.75}},
            {f.n2, true, "[ 1e1, -2 ]", true, {10, 0.5, 2}},
            {f.p1, false, "[ 7, 1 ]", false, start}, // two numbers where three are shown
            {f.p1, false, "seven, 0, 1", false, start},
            {f.p1, true, "[ 1, 2, 3 ]", false, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Testing::Manager().Reset();
        c.item->setPosition(start);
        CoordinateDisplayTwoComponents() = c.twoComponents;
        ImRect field;
        auto body = [&] {
            ImGui::PushID("coordinate.row");
            InputItemPosition(c.item);
            field = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            ImGui::PopID();
        };
        frame(body);
        click(field.GetCenter(), body);
        const ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetActiveID());
        ASSERT_NE(state, nullptr);
        // E 3, N 4 and the height.
        EXPECT_EQ(std::string(state->InitialTextA.Data),
                  c.twoComponents ? "[ 3.000000, 4.000000 ]" : "[ 3.000000, 4.000000, 0.500000 ]");
        TarnTest::LogCapture log;
        const int entries = Testing::Manager().History().Size();
        io.AddInputCharactersUTF8(c.typed);
        frame(body);
        io.KeysDown[kEnter] = true;
        frame(body);
        io.KeysDown[kEnter] = false;
        frame(body);
        Testing::Manager().Flush();
        const double3 now = c.item->worldPosition();
        EXPECT_LT(length(now - c.expected), 1e-9) << now.x << ", " << now.y << ", " << now.z;
        if (c.moves) {
            ASSERT_EQ(Testing::Manager().History().Size(), entries + 1);
            EXPECT_STREQ(Testing::Manager().History().Current()->command->name(),
                         "Object - Translate");
            Testing::Undo();
            EXPECT_LT(length(c.item->worldPosition() - start), 1e-9);
        } else {
            EXPECT_EQ(Testing::Manager().History().Size(), entries);
            EXPECT_TRUE(log.contains("InputCoordinate() -> not a coordinate")) << log.all();
        }
        ImGui::ClearActiveID();
        frame(body);
    }
    io.KeyMap[ImGuiKey_Enter] = -1;
}

TEST_F(ObjectWidgets, ObjectCombosOfferLiveVisibleObjectsTheFilterAccepts) {
    // Rows: none, then by name bytewise: "S2", "stage" (S1). A hidden stage is not offered.
    Stage* picked = f.s1;
    EXPECT_TRUE(pickRow(0, [&] { return StageCombo("Stage", picked, &picked, {}, "*"); }));
    EXPECT_EQ(picked, nullptr);
    EXPECT_TRUE(pickRow(2, [&] { return StageCombo("Stage", picked, &picked, {}, "*"); }));
    EXPECT_EQ(picked, f.s1);
    EXPECT_TRUE(pickRow(1, [&] { return StageCombo("Stage", picked, &picked, {}, "*"); }));
    EXPECT_EQ(picked, f.s2);
    f.s1->setHidden(true);
    picked = nullptr;
    EXPECT_TRUE(pickRow(1, [&] { return StageCombo("Stage", picked, &picked, {}, "*"); }));
    EXPECT_EQ(picked, f.s2);
    f.s1->setHidden(false);

    // The filter sees the current value and the candidate; without none the first row is S2.
    Identifiable* item = nullptr;
    auto onlyS2 = [&](const Identifiable* current, const Identifiable* candidate) {
        return current == nullptr && candidate == f.s2;
    };
    EXPECT_TRUE(pickRow(0, [&] {
        return ItemCombo(typeid(Stage), "Kind", nullptr, &item, onlyS2, "-", false);
    }));
    EXPECT_EQ(item, f.s2);

    // Assets: the none row first, then A1 and A2.
    Asset* asset = nullptr;
    EXPECT_TRUE(pickRow(2, [&] { return AssetCombo("Asset", asset, &asset, {}, "-", true); }));
    EXPECT_EQ(asset, f.a2);
}

TEST_F(ObjectWidgets, AButtonComboWritesItsPickAndReportsOnlyItsButton) {
    Identifiable* value = nullptr;
    EXPECT_FALSE(pickRow(
            1, [&] { return ItemComboWithButton(typeid(Stage), "Stage", &value, {}, "-", true); }));
    EXPECT_EQ(value, f.s2);
}

TEST_F(ObjectWidgets, JointCandidatesShareTheTransitTypeOnOtherLayers) {
    GraphNodeItem* n4 = f.AddTo<GraphNodeItem>(f.l3, "N4");
    for (GraphNodeItem* node : {f.n1, f.n2, f.n3, n4}) node->transitType = 6;
    f.n3->transitType = 5;
    JointSelectorState state;
    frame([&] { JointSelector(state, f.n1); });
    // N2 shares N1's layer and N3 has another type: only N4 (stage S2) is offered.
    ASSERT_EQ(state.candidates.size(), 1u);
    EXPECT_EQ(state.candidates[0], n4);
    EXPECT_EQ(state.picked, nullptr);

    // A change of a node's type is seen at the next frame through the kind's stamps.
    f.n3->transitType = 6;
    f.n3->MarkChanged();
    frame([&] { JointSelector(state, f.n1); });
    EXPECT_EQ(state.candidates.size(), 2u);

    // For N3 (layer L2) both nodes of L1 and N4 qualify.
    frame([&] { JointSelector(state, f.n3); });
    EXPECT_EQ(state.candidates.size(), 3u);
}

TEST_F(ObjectWidgets, CoordinateSystemComboFiltersByTextAndPicksWithEnter) {
    const Tarn::Coord::CRS* mercator = Tarn::Coord::CRSRegistry::find("EPSG:3857");
    ASSERT_NE(mercator, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = 1;
    const Tarn::Coord::CRS* value = nullptr;
    bool picked = false;
    auto projected = [](const Tarn::Coord::CRS*, const Tarn::Coord::CRS* candidate) {
        return candidate->projected;
    };
    ImRect frameRect;
    auto body = [&] {
        ImGui::PushID("crs");
        picked = FilteredCombo(nullptr, value, &value, projected, "-", true) || picked;
        frameRect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::PopID();
    };
    frame(body);
    click(frameRect.GetCenter(), body);
    frame(body);
    for (char c : std::string("[EPSG:3857]")) io.AddInputCharacter(static_cast<unsigned>(c));
    frame(body);
    frame(body);
    EXPECT_FALSE(picked);
    io.KeysDown[1] = true;
    frame(body);
    io.KeysDown[1] = false;
    frame(body);
    EXPECT_TRUE(picked);
    EXPECT_EQ(value, mercator);
}

} // namespace
