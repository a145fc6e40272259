// AR links in the editor: the link mode with the AR visitor that start-up registers (custom
// ranges from semantic areas, courses and the items they hold, each link one history entry),
// the AR entries of the scene menu driven through the editor's menus, courses picked by their
// line on a tap, and audio items seen by picking and rectangle selection through their
// projected position.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "Studio/Widgets/HeadlessImGui.h"
#include "Studio/Widgets/HeadlessMenu.h"
#include "Studio/IntegrationUI/Plan/PlanTestSession.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/NodeTable.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Pick/PickHandler.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AudioARItem.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CourseAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CustomRangeLinks.h"
#include "Tarn/Studio/IntegrationUI/AR/ExpansionAR.h"
#include "Tarn/Studio/IntegrationUI/ARModes/LinkInteractionVisitorAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/TourAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/VideoARItem.h"
#include "Tarn/Studio/IntegrationUI/Menus/ContextMenus.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Plan/LinkInteractionHandler.h"
#include "Tarn/Studio/IntegrationUI/Plan/LinkInteractionJointVisitor.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanStateHandler.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

using filament::math::double3;
using Testing::CurrentEntryName;
using Testing::Manager;

/**
 * Stage S1 of the plan session with AR content (the view shows x -10..10, z -5..5):
 *   Shapes (semantic area) { Range: x -10..0, z -5..5 }   Plain (Shape) { the same square }
 *   Objects { video V at (-5, 0, 0), model MD at (5, 0, 3) }
 *   Route { nodes at (2, 0, -3) and (8, 0, -3) }   Tour { course C over them, in the tour }
 * The link mode's handler is the editor's, with the visitors start-up gives it.
 */
struct ARLinkSession : Testing::PlanTestSession {
    ARLinkSession() {
        RegisterExpansionAR();
        previous = LinkInteractionHandler::Active();
        handler = new LinkInteractionHandler(Testing::EngineContext());
        handler->addVisitor(std::make_unique<LinkInteractionJointVisitor>(*handler));
        LinkInteractionHandler::SetActive(handler);
        InitializeExpansions();

        Layer::SetSemanticArea(shapes, true);
        range = AddSquare(shapes, "Range", -10.0, 5.0);
        Layer* plainLayer = AddLayer(s1, "Plain");
        Layer::ApplyLayerType(plainLayer, kLayerShape);
        plain = AddSquare(plainLayer, "Plain", -10.0, 5.0);
        objects = AddLayer(s1, "Objects");
        Layer::ApplyLayerType(objects, kLayerObject);
        video = AddTo<VideoARItem>(objects, "V");
        place(video, double3{-5.0, 0.0, 0.0});
        model = AddTo<ModelItem>(objects, "MD");
        place(model, double3{5.0, 0.0, 3.0});
        Layer* tourLayer = AddLayer(s1, "Tour");
        Layer::ApplyLayerType(tourLayer, kLayerTypeTour);
        tour = static_cast<TourAR*>(tourLayer->GetOrCreateAppendix(typeid(TourAR)));
        course = AddTo<CourseAR>(tourLayer, "C");
        for (double x : {2.0, 8.0}) {
            GraphNodeItem* node = AddTo<GraphNodeItem>(route, "N");
            node->GetPlanNode()->point = {x, 0.0, -3.0};
            course->graphNodes.push_back(node);
        }
        tour->appendCourse(course);
        setMode(9);
    }
    ~ARLinkSession() {
        LinkInteractionHandler::SetActive(previous);
        handler->destroy();
    }

    /// Moves a node-bearing item; its world position follows at once (as after a frame).
    static void place(Item* item, const double3& position) {
        item->setPosition(position);
        Testing::EngineContext().getNodeTable()->updateWorldTransforms(nullptr, double3{0.0});
    }
    PickResult at(const double3& ground) {
        PickResult pick;
        pick.fromScreen(*screen, 100.0 + 10.0 * ground.x, 50.0 - 10.0 * ground.z);
        return pick;
    }
    /// A tap in link mode, as the handler's frame runs it, then the command flush.
    Item* tap(const double3& ground) {
        Item* tapped = handler->pickTapped(at(ground));
        handler->applyPending();
        Manager().Flush();
        return tapped;
    }
    bool offered(Item* item) {
        handler->resetLinks();
        handler->refresh(at({0.0, 0.0, 0.0}));
        auto* visitor = static_cast<LinkInteractionVisitorAR*>(
                handler->visitors.at(typeid(LinkInteractionVisitorAR)).get());
        const auto& list = visitor->candidates;
        const bool listed = std::find(list.begin(), list.end(), item) != list.end();
        EXPECT_EQ(listed, handler->candidates.contains(item)) << item->GetName();
        return listed;
    }

    LinkInteractionHandler* handler = nullptr;
    LinkInteractionHandler* previous = nullptr;
    GeometryItem* range = nullptr;
    GeometryItem* plain = nullptr;
    Layer* objects = nullptr;
    VideoARItem* video = nullptr;
    ModelItem* model = nullptr;
    TourAR* tour = nullptr;
    CourseAR* course = nullptr;
};

TEST(ARLinks, StartUpRegistersTheVisitorOnce) {
    ARLinkSession s;
    EXPECT_EQ(s.handler->visitors.size(), 2u);
    EXPECT_TRUE(s.handler->visitors.contains(typeid(LinkInteractionVisitorAR)));
    LinkInteractionVisitor* first = s.handler->visitors.at(typeid(LinkInteractionVisitorAR)).get();
    InitializeExpansions();
    EXPECT_EQ(s.handler->visitors.size(), 2u);
    EXPECT_EQ(s.handler->visitors.at(typeid(LinkInteractionVisitorAR)).get(), first);
}

TEST(ARLinks, ASemanticAreaAroundTheObjectBecomesItsCustomRange) {
    ARLinkSession s;
    s.project->selection.Select(s.video);
    EXPECT_TRUE(s.offered(s.range));
    EXPECT_FALSE(s.offered(s.plain)); // its layer is not a semantic area
    EXPECT_FALSE(s.offered(s.g1));    // not in a Shape layer
    const int entries = Manager().History().Size();

    EXPECT_EQ(s.tap({0.0, 0.0, 2.0}), s.range); // on the right edge of Range
    EXPECT_EQ(s.video->objectConfig.customRange.target, s.range);
    EXPECT_EQ(CurrentEntryName(), "Custom Range - Link");
    Testing::Undo();
    EXPECT_EQ(s.video->objectConfig.customRange.target, nullptr);
    Testing::Redo();
    EXPECT_EQ(s.video->objectConfig.customRange.target, s.range);
    // Linking the range again clears it.
    s.tap({0.0, 0.0, 2.0});
    EXPECT_EQ(s.video->objectConfig.customRange.target, nullptr);
    EXPECT_EQ(Manager().History().Size(), entries + 2);

    // A shape that does not hold the object is not offered.
    s.place(s.video, double3{5.0, 0.0, 0.0});
    s.project->selection.Select(s.model);
    s.project->selection.Select(s.video);
    EXPECT_FALSE(s.offered(s.range));
    EXPECT_EQ(s.tap({0.0, 0.0, 2.0}), nullptr);
    EXPECT_EQ(Manager().History().Size(), entries + 2);
}

TEST(ARLinks, AVideoOrModelJoinsACourseOfItsStage) {
    ARLinkSession s;
    s.project->selection.Select(s.video);
    EXPECT_TRUE(s.offered(s.course));
    EXPECT_EQ(s.tap({5.0, 0.0, -3.0}), s.course); // on the course's line
    EXPECT_TRUE(s.course->hasModel(s.video));
    EXPECT_EQ(CurrentEntryName(), "Course - Link");
    Testing::Undo();
    EXPECT_FALSE(s.course->hasModel(s.video));
    Testing::Redo();
    EXPECT_TRUE(s.course->hasModel(s.video));

    // A course that left its tour is no target.
    s.tour->Courses().clear();
    s.project->selection.Select(s.model);
    EXPECT_FALSE(s.offered(s.course));
}

TEST(ARLinks, ACourseTakesTheItemsOfItsStagesObjectLayers) {
    ARLinkSession s;
    s.project->selection.Select(s.course);
    EXPECT_TRUE(s.offered(s.model));
    EXPECT_TRUE(s.offered(s.video));
    EXPECT_FALSE(s.offered(s.m1)); // a model, but not in an Object layer
    EXPECT_EQ(s.tap({5.0, 0.0, 3.0}), s.model);
    EXPECT_EQ(s.tap({-5.0, 0.0, 0.0}), s.video);
    EXPECT_EQ(s.course->models, (std::vector<Identifiable*>{s.model, s.video}));
    s.tap({5.0, 0.0, 3.0}); // again: unlinked
    EXPECT_EQ(s.course->models, std::vector<Identifiable*>{s.video});
    Testing::Undo();
    Testing::Undo();
    EXPECT_EQ(s.course->models, std::vector<Identifiable*>{s.model});
}

TEST(ARLinks, TargetsAreMarkedOnTheCanvasWhileTheModeRuns) {
    ARLinkSession s;
    DrawList* canvas = s.screen->getScene()->getCanvas();
    ASSERT_NE(canvas, nullptr);
    s.handler->drawList = canvas;
    auto& visitor = *s.handler->visitors.at(typeid(LinkInteractionVisitorAR));
    // Whether the visitor's drawing of the current targets adds to the canvas.
    auto marks = [&] {
        canvas->reset();
        const std::uint32_t before = canvas->getContentHash(0);
        canvas->beginView(s.screen);
        visitor.draw();
        canvas->endView();
        return canvas->getContentHash(0) != before;
    };
    s.project->selection.Select(s.video); // the range around it and the course
    EXPECT_TRUE(s.offered(s.range));
    EXPECT_TRUE(marks());
    s.project->selection.Select(s.m4); // a model on a stage without semantic areas or tours
    s.handler->resetLinks();
    s.handler->refresh(s.at({0.0, 0.0, 0.0}));
    EXPECT_FALSE(marks());
}

// --- the scene menu -------------------------------------------------------------------------------

/// The editor's right-click menus over the whole display, driven by pointer input.
struct SceneMenu {
    enum State { kAbsent, kDisabled, kEnabled };

    void frame() {
        ImGui::NewFrame();
        const float rect[4] = {0.0f, 0.0f, 1000.0f, 800.0f};
        RenderContextMenus(rect);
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

struct ARMenuSession : ARLinkSession {
    ARMenuSession() { setMode(0); }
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

// --- picking ---------------------------------------------------------------------------------------

// The pick test the pick handler runs on an item's node.
bool NodeHit(ARLinkSession& s, Item* item, const double3& ground, std::uint32_t code) {
    PickResult pick = s.at(ground);
    PickContext context;
    context.result = &pick;
    context.eventCode = code;
    float distance = -1.0f;
    ItemNode* node = item->node();
    return node != nullptr && node->hitTest(&context, nullptr, &distance) && distance >= 0.0f;
}

TEST(ARLinks, ACourseIsPickedByItsLineOnATap) {
    ARLinkSession s;
    s.setMode(0);
    ASSERT_NE(s.course->node(), nullptr);
    struct Case {
        double3 ground;
        std::uint32_t code;
        bool hit;
    };
    const Case cases[] = {
            {{5.0, 0.0, -3.0}, PickHandler::EVENT_TAP, true},
            {{7.5, 0.0, -3.0}, PickHandler::EVENT_TAP, true},
            {{5.0, 0.0, -3.3}, PickHandler::EVENT_TAP, true},   // within 4 pixels
            {{5.0, 0.0, -3.6}, PickHandler::EVENT_TAP, false},  // beyond them
            {{9.0, 0.0, -3.0}, PickHandler::EVENT_TAP, false},  // past the last node
            {{5.0, 0.0, -3.0}, PickHandler::CODE_HOVER, false}, // only taps pick a course
            {{5.0, 0.0, -3.0}, PickHandler::EVENT_DRAG_BEGAN, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NodeHit(s, s.course, c.ground, c.code), c.hit)
                << c.ground.x << ", " << c.ground.z << " code " << c.code;
    }
    // A hidden node drops out of the line: its neighbours are joined instead.
    GraphNodeItem* middle = s.AddTo<GraphNodeItem>(s.route, "M");
    middle->GetPlanNode()->point = {5.0, 0.0, 3.0};
    s.course->graphNodes.insert(s.course->graphNodes.begin() + 1, middle);
    EXPECT_FALSE(NodeHit(s, s.course, {5.0, 0.0, -3.0}, PickHandler::EVENT_TAP));
    middle->setHidden(true);
    EXPECT_TRUE(NodeHit(s, s.course, {5.0, 0.0, -3.0}, PickHandler::EVENT_TAP));
}

TEST(ARLinks, AnAudioItemIsPickedAndBoxSelectedByItsPosition) {
    ARLinkSession s;
    s.setMode(0);
    auto* audio = s.AddTo<AudioARItem>(s.objects, "A");
    s.place(audio, double3{2.0, 0.0, 2.0});
    auto* far = s.AddTo<AudioARItem>(s.objects, "Far");
    s.place(far, double3{-6.0, 0.0, -2.0});
    ASSERT_NE(audio->node(), nullptr);

    // The pick pre-test sees a small square around the projected position.
    Camera* camera = s.screen->getCamera();
    const filament::math::mat4 viewProjection =
            camera->getProjectionMatrix() * inverse(camera->getModelMatrix());
    const ProjectedRect rect = audio->node()->getWorldBounds(viewProjection, nullptr);
    EXPECT_NEAR(rect.width, 0.1, 1e-12);
    EXPECT_NEAR(rect.x + 0.05, 0.2, 1e-9);           // x 2 of the half width 10
    EXPECT_NEAR(std::abs(rect.y + 0.05), 0.4, 1e-9); // z 2 of the half height 5
    EXPECT_TRUE(NodeHit(s, audio, {2.5, 0.0, 2.0}, PickHandler::CODE_HOVER));
    EXPECT_FALSE(NodeHit(s, audio, {3.0, 0.0, 2.0}, PickHandler::EVENT_TAP));

    // Space-drag in navigation mode over the current layer takes the audio item inside.
    s.useLayer(s.objects);
    s.frame();
    s.input.keys[0] = {PlanStateHandler::kSpaceKey, InputSnapshot::KEY_HELD};
    s.dragFrom({1.0, 0.0, 3.0}, {3.0, 0.0, 1.0});
    s.input.keys[0] = {0, 0};
    EXPECT_TRUE(s.project->selection.selected.contains(audio));
    EXPECT_FALSE(s.project->selection.selected.contains(far));
    EXPECT_FALSE(s.project->selection.selected.contains(s.model));
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
