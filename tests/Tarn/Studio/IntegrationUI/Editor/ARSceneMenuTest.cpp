// AR links in the editor: the AR entries of the scene menu driven through the editor's menus.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "Studio/Widgets/HeadlessImGui.h"
#include "Studio/Widgets/HeadlessMenu.h"
#include "Studio/IntegrationUI/ARModes/ARContentSession.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CourseAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CustomRangeLinks.h"
#include "Tarn/Studio/IntegrationUI/AR/ExpansionAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/TourAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/VideoARItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Plan/LinkInteractionHandler.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

using filament::math::double3;
using Testing::ARContentSession;
using Testing::CurrentEntryName;
using Testing::Manager;

// --- the scene menu -------------------------------------------------------------------------------

/// The scene's right-click menu over the whole display, driven by pointer input: opened as the
/// editor's context menus open it (the right button released over no window), it holds what the
/// AR expansion puts into it.
struct SceneMenu {
    enum State { kAbsent, kDisabled, kEnabled };

    void frame() {
        ImGui::NewFrame();
        if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow) &&
            !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) &&
            ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
            ImGui::OpenPopup("##context.menu.scene");
        }
        if (ImGui::BeginPopup("##context.menu.scene")) {
            RegisterExpansionAR()->renderContextMenuScene();
            ImGui::EndPopup();
        }
        ImGui::Render();
        Manager().Flush();
    }
    /// A right click in the view.
    void open() {
        ImGui::ClosePopupsOverWindow(nullptr, false);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(300.0f, 200.0f);
        frame();
        io.MouseDown[1] = true;
        frame();
        io.MouseDown[1] = false;
        frame();
        frame();
    }
    static ImGuiWindow* Innermost() { return Studio::Testing::InnermostMenu(); }
    /// Walks the pointer down the menu window until `visit` of a hovered item (its id, whether
    /// disabled, where) answers true.
    template <typename Visit> bool scan(ImGuiWindow* window, Visit visit) {
        return Studio::Testing::ScanMenu(
                window, [this] { frame(); }, visit);
    }
    /// The id of a "###key" label in the innermost menu.
    static ImGuiID Key(const std::string& key) {
        return Studio::Testing::MenuEntryId(Innermost(), key);
    }
    static ImGuiID Label(const std::string& label) {
        ImGuiWindow* window = Innermost();
        return window != nullptr ? ImHashStr(label.c_str(), 0, window->ID) : 0;
    }
    /// Whether the "###key" entry of the scene menu, opened afresh, is there and enabled.
    State entry(const char* key) {
        open();
        const ImGuiID id = Key(key);
        State found = kAbsent;
        scan(Innermost(), [&](ImGuiID hovered, bool disabled, ImVec2) {
            if (hovered == id) found = disabled ? kDisabled : kEnabled;
            return hovered == id;
        });
        return found;
    }
    /// Whether the item is in the innermost menu (the pointer is left on it).
    bool has(ImGuiID id) {
        return scan(Innermost(), [&](ImGuiID hovered, bool, ImVec2) { return hovered == id; });
    }
    /// Clicks the enabled item; false when it is not there.
    bool click(ImGuiID id) {
        ImVec2 where;
        if (!scan(Innermost(), [&](ImGuiID hovered, bool disabled, ImVec2 at) {
                where = at;
                return hovered == id && !disabled;
            })) {
            return false;
        }
        ImGuiIO& io = ImGui::GetIO();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
        frame();
        return true;
    }
    bool clickKey(const char* key) { return click(Key(key)); }
    bool clickObject(const Identifiable* object) {
        return click(Key(std::to_string(object->GetId())));
    }
    /// Opens the tour's course submenu.
    bool openTour(const TourAR* tour, const std::string& layerName) {
        const int stamp = static_cast<int>(reinterpret_cast<std::uintptr_t>(tour) & 0x7FFFFFFF);
        return click(
                Label(std::string(kIconTour) + "  " + layerName + "##" + std::to_string(stamp)));
    }

    Tarn::Studio::Testing::HeadlessImGui imgui{ImVec2(1000, 800)};
};

struct ARMenuSession : ARContentSession {
    ARMenuSession() {
        InitializeExpansions();
        setMode(0);
    }
    /// Opens the scene menu with the objects selected.
    void select(std::initializer_list<Identifiable*> objects) {
        std::vector<Identifiable*> list(objects);
        project->selection.Assign(list.data(), list.size());
        menu.open();
        ASSERT_NE(SceneMenu::Innermost(), nullptr);
    }
    SceneMenu menu;
};

constexpr const char* kGenerate = "graphnode.generate.course";
constexpr const char* kAsRange = "geometry.as.custom.range";
constexpr const char* kLinkCourse = "model.link.course";
constexpr const char* kLinkRange = "model.link.custom.range";

TEST(ARSceneMenu, EntriesFollowTheSelectedKinds) {
    ARMenuSession s;
    POIItem* poi = s.p1;
    struct Case {
        const char* name;
        std::vector<Identifiable*> selected;
        SceneMenu::State generate, asRange, linkCourse, linkRange;
    };
    using S = SceneMenu::State;
    const Case cases[] = {
            {"graph nodes",
             {s.course->graphNodes[0], s.course->graphNodes[1]},
             S::kEnabled,
             S::kAbsent,
             S::kAbsent,
             S::kAbsent},
            {"a semantic-area shape", {s.range}, S::kAbsent, S::kEnabled, S::kAbsent, S::kAbsent},
            {"a plain shape", {s.plain}, S::kAbsent, S::kDisabled, S::kAbsent, S::kAbsent},
            {"two shapes", {s.range, s.plain}, S::kAbsent, S::kDisabled, S::kAbsent, S::kAbsent},
            {"a video and a model",
             {s.video, s.model},
             S::kAbsent,
             S::kAbsent,
             S::kEnabled,
             S::kEnabled},
            {"a POI and a model", {poi, s.model}, S::kAbsent, S::kAbsent, S::kAbsent, S::kEnabled},
            {"a course", {s.course}, S::kAbsent, S::kAbsent, S::kAbsent, S::kAbsent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.project->selection.Assign(c.selected.data(), c.selected.size());
        EXPECT_EQ(s.menu.entry(kGenerate), c.generate);
        EXPECT_EQ(s.menu.entry(kAsRange), c.asRange);
        EXPECT_EQ(s.menu.entry(kLinkCourse), c.linkCourse);
        EXPECT_EQ(s.menu.entry(kLinkRange), c.linkRange);
    }
    // Without a tour on the current stage, courses cannot be generated.
    Identifiable* node = s.course->graphNodes[0];
    s.project->selection.Assign(&node, 1);
    s.project->selection.currentStage = s.s2;
    EXPECT_EQ(s.menu.entry(kGenerate), S::kDisabled);
}

TEST(ARSceneMenu, GenerateCourseInMakesOrRemakesACourseOfTheTour) {
    ARMenuSession s;
    GraphNodeItem* a = s.course->graphNodes[0];
    GraphNodeItem* b = s.course->graphNodes[1];
    s.select({b, a});
    ASSERT_TRUE(s.menu.clickKey(kGenerate));
    ASSERT_TRUE(s.menu.openTour(s.tour, "Tour"));
    ASSERT_TRUE(s.menu.click(SceneMenu::Label(std::string(kIconRoute) + "  New..##item.new")));
    ASSERT_EQ(s.tour->Courses().size(), 2u);
    CourseAR* made = AsCourseAR(s.tour->Courses()[1].item);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->graphNodes, (std::vector<GraphNodeItem*>{b, a}));
    EXPECT_EQ(CurrentEntryName(), "Course - Generate");
    Testing::Undo();
    EXPECT_EQ(s.tour->Courses().size(), 1u);

    // An existing course is made of the selected nodes again.
    s.select({a});
    ASSERT_TRUE(s.menu.clickKey(kGenerate));
    ASSERT_TRUE(s.menu.openTour(s.tour, "Tour"));
    ASSERT_TRUE(s.menu.clickObject(s.course));
    EXPECT_EQ(s.course->graphNodes, std::vector<GraphNodeItem*>{a});
    Testing::Undo();
    EXPECT_EQ(s.course->graphNodes, (std::vector<GraphNodeItem*>{a, b}));
}

TEST(ARSceneMenu, AsCustomRangeOfGivesTheShapeToWhatItHoldsInALayer) {
    ARMenuSession s;
    s.select({s.range});
    ASSERT_TRUE(s.menu.clickKey(kAsRange));
    EXPECT_FALSE(s.menu.has(SceneMenu::Key(std::to_string(s.shapes->GetId()))));
    EXPECT_TRUE(s.menu.has(SceneMenu::Key(std::to_string(s.symbols->GetId()))));
    ASSERT_TRUE(s.menu.clickObject(s.objects));
    EXPECT_EQ(s.video->objectConfig.customRange.target, s.range);
    EXPECT_EQ(CurrentEntryName(), "Custom Range - Assign");
    Testing::Undo();
    EXPECT_EQ(s.video->objectConfig.customRange.target, nullptr);
}

TEST(ARSceneMenu, LinkEntriesJoinACourseAndFindRangesAutomatically) {
    ARMenuSession s;
    s.select({s.video, s.model});
    ASSERT_TRUE(s.menu.clickKey(kLinkCourse));
    ASSERT_TRUE(s.menu.openTour(s.tour, "Tour"));
    EXPECT_FALSE(s.menu.has(SceneMenu::Label(std::string(kIconRoute) + "  New..##item.new")));
    ASSERT_TRUE(s.menu.clickObject(s.course));
    EXPECT_EQ(s.course->models, (std::vector<Identifiable*>{s.video, s.model}));
    EXPECT_EQ(CurrentEntryName(), "Course - Link");
    Testing::Undo();
    EXPECT_TRUE(s.course->models.empty());

    // The model lies in no shape of the semantic area: it loses the range it had.
    ASSERT_NE(GetCustomRangeLink(s.model), nullptr);
    GetCustomRangeLink(s.model)->Assign(s.plain);
    s.select({s.video, s.model});
    ASSERT_TRUE(s.menu.clickKey(kLinkRange));
    EXPECT_FALSE(s.menu.has(SceneMenu::Key(std::to_string(s.objects->GetId()))));
    ASSERT_TRUE(s.menu.clickObject(s.shapes));
    EXPECT_EQ(s.video->objectConfig.customRange.target, s.range);
    EXPECT_EQ(GetCustomRangeLink(s.model)->target, nullptr);
    Testing::Undo();
    EXPECT_EQ(s.video->objectConfig.customRange.target, nullptr);
    EXPECT_EQ(GetCustomRangeLink(s.model)->target, s.plain);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
