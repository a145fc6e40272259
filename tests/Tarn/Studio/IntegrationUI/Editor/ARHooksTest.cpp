// The AR expansion's hooks, each driven through the editor code that calls it: the start-up
// step, the tool bar, the inspector window, and the layer and mode rules of the document.

#include <gtest/gtest.h>

#include <string>

#include <imgui_internal.h>

#include "Studio/IntegrationUI/Editable/EditableTestSupport.h"
#include "Studio/IntegrationUI/Plan/PlanTestSession.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Carto/POIAtlas.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditablePOIStyleAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIStyleAR.h"
#include "Tarn/Studio/IntegrationUI/AR/ExpansionAR.h"
#include "Tarn/Studio/IntegrationUI/ARModes/PanelStampingModeInteractionHandler.h"
#include "Tarn/Studio/IntegrationUI/ARModes/PathFindingModeInteractionHandler.h"
#include "Tarn/Studio/IntegrationUI/ARModel/RoutePreview.h"
#include "Tarn/Studio/IntegrationUI/Docking/DockLayout.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/Editable/InspWindow.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Editor/EditorFrame.h"
#include "Tarn/Studio/IntegrationUI/Editor/StartUp.h"
#include "Tarn/Studio/IntegrationUI/Editor/MainLayout.h"
#include "Tarn/Studio/IntegrationUI/App/ShellHooks.h"
#include "Tarn/Studio/Window/ShortcutManager.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

using Testing::PlanTestSession;

// Looks the shortcut up by its text and passes the result straight to Invoke, so a test runs the
// registered binding without simulating a key press. The shortcut has to be registered beforehand,
// because the lookup's result is not checked here.
void FireShortcut(const char* text) {
    ShortcutManager& main = ShortcutManager::Main();
    main.Invoke(main.Find(text));
}

// The expansion registers the AR kinds; their inspectors come with the editor's start-up: one
// for every appendix, configuration and AR item, a multi-selection one of the appendices for the
// model appendix alone.
TEST(ARHooks, TheStartUpGivesEveryARKindItsInspector) {
    // The kinds are registered before the inspectors are connected; the checks below reach both
    // through each type's factory.
    RegisterExpansionAR();
    ConnectARInspectors();
    // Goes from the name to the type and from the type to its factory, so the checks need only the
    // registered name.
    const auto factoryOf = [](const char* name) {
        return TypeRegistry::Instance().FindFactory(TypeRegistry::Instance().FindByName(name));
    };
    for (const char* name : {"AppendixARProject", "AppendixARStage", "AppendixARModel",
                             "AppendixARCustomRange", "IndicatorConfigAR", "POIConfigAR"}) {
        // The assertions read the same for each kind, so the trace puts the kind's name into a
        // failure. A missing factory ends the whole test, because the lines after it dereference
        // the pointer.
        SCOPED_TRACE(name);
        TypeFactoryBase* factory = factoryOf(name);
        ASSERT_NE(factory, nullptr);
        EXPECT_NE(factory->editable(), nullptr);
        // Both sides are booleans, so one line checks presence and absence. For "AppendixARStage"
        // the right side is false, and a multi-selection inspector there would fail the test.
        EXPECT_EQ(factory->editableMultiple() != nullptr, std::string(name) == "AppendixARModel");
    }
    for (const char* name :
         {"VideoARItem", "AudioARItem", "InfoPanelARItem", "CourseAR", "TourAR", "POIStyleAR"}) {
        SCOPED_TRACE(name);
        TypeFactoryBase* factory = factoryOf(name);
        ASSERT_NE(factory, nullptr);
        EXPECT_NE(factory->editable(), nullptr);
    }
    // The POI style's preview falls back to the built-in atlas the start-up hands in.
    PlanTestSession s;
    // The new style is given no atlas of its own, so whatever the refresh leaves in it has to be
    // the fallback. This relies on ConnectARInspectors() having run above.
    auto* style = Project::CreateItem<POIStyleAR>(s.project, "POIStyle");
    EditablePOIStyleAR::RefreshLoadedAtlas(*style);
    ASSERT_NE(style->GetLoadedAtlas(), nullptr);
    EXPECT_TRUE(style->GetLoadedAtlas()->isDefault());
}

TEST(ARHooks, LayerRulesAndTheStampingModeKind) {
    RegisterExpansionAR();
    PlanTestSession s;
    // Both layers get their type before the tables below use them. The 100 given to the tour layer
    // is a layer type; the 100 in the first table is an item kind, a separate numbering.
    Layer::ApplyLayerType(s.l2, kLayerObject);
    Layer* tour = s.AddLayer(s.s1, "Tour");
    Layer::ApplyLayerType(tour, 100);
    // A tour layer is shown and hidden with the Route layers.
    EXPECT_EQ(tour->node()->getVisibilityMask() >> 24, 0x20u);

    // Each row asks one layer about one item kind. The object layer takes 100, 101 and 103 but not
    // 102, while the tour layer takes 102 and refuses 100 and 103. The refusals matter as much as
    // the rest: a rule that accepted everything would pass without them.
    struct Case {
        Layer* layer;
        int kind;
        bool accepted;
    } kinds[] = {{s.l2, 100, true},  {s.l2, 101, true},      {s.l2, 103, true},
                 {s.l2, 102, false}, {tour, 102, true},      {tour, 100, false},
                 {tour, 103, false}, {s.shapes, 103, false}, {s.route, 101, false}};
    for (const Case& c : kinds) {
        EXPECT_EQ(Layer::AcceptsItemKind(c.layer, c.kind), c.accepted)
                << c.layer->GetName() << " kind " << c.kind;
    }
    // Dropped assets follow a rule of their own, keyed by asset type instead of item kind. Audio
    // and video go to the object layer, and the tour layer refuses a video although it takes items
    // of kind 102.
    struct Drop {
        Layer* layer;
        int assetType;
        bool accepted;
    } drops[] = {{s.l2, kAssetAudio, true},
                 {s.l2, kAssetVideo, true},
                 {s.shapes, kAssetAudio, false},
                 {s.shapes, kAssetVideo, false},
                 {tour, kAssetVideo, false}};
    for (const Drop& d : drops) {
        EXPECT_EQ(Layer::AcceptsAssetType(d.layer, d.assetType), d.accepted)
                << d.layer->GetName() << " asset " << d.assetType;
    }

    GlobalContext& global = GlobalContext::Instance();
    // Panel stamping reports the model kind as what it places, which is why it depends on a layer
    // that takes models. The shortcut test below shows it refused once a stage has no such layer.
    EXPECT_EQ(global.ModeItemKind(PanelStampingModeInteractionHandler::kMode), kItemTypeModel);
    EXPECT_TRUE(global.IsModeAllowed(PanelStampingModeInteractionHandler::kMode));
    EXPECT_TRUE(global.IsModeAllowed(PathFindingModeInteractionHandler::kMode));
}

TEST(ARHooks, NewObjectsGetTheirAppendices) {
    RegisterExpansionAR();
    PlanTestSession s;
    // The objects are made while the table is initialised, after the expansion is registered, and
    // their appendices are expected to be there by the time the loop reads them. Nothing in this
    // test attaches them by hand before that.
    struct Case {
        Identifiable* object;
        const char* appendix; // null: none
    } cases[] = {
            {s.AddStage(s.root, "S3"), "AppendixARStage"},
            {s.AddTo<ModelItem>(s.l1, "model"), "AppendixARModel"},
            {s.AddTo<GraphNodeItem>(s.route, "node"), "AppendixARCustomRange"},
            {s.AddTo<POIItem>(s.symbols, "poi"), "AppendixARCustomRange"},
            {s.AddTo<GeometryItem>(s.shapes, "shape"), nullptr},
            {s.AddLayer(s.s1, "layer"), nullptr},
    };
    for (const Case& c : cases) {
        const auto& appendices = c.object->GetAppendices();
        if (c.appendix == nullptr) {
            EXPECT_TRUE(appendices.empty()) << c.object->GetName();
            // The rest of the loop reads the first appendix, which these objects do not have.
            continue;
        }
        // Has to be fatal, since the next lines index element 0.
        ASSERT_EQ(appendices.size(), 1u) << c.object->GetName();
        // Compares the characters of the two names; comparing the pointers would depend on where
        // the strings are stored.
        EXPECT_STREQ(appendices[0]->typeName(), c.appendix);
        // Offered again, an object keeps the appendix it has.
        Appendix* first = appendices[0];
        RegisterExpansionAR()->attachAppendices(s.project, c.object);
        ASSERT_EQ(c.object->GetAppendices().size(), 1u);
        // The count alone would not notice an appendix replaced by a new one of the same kind, so
        // the pointer is compared as well.
        EXPECT_EQ(c.object->GetAppendices()[0], first);
    }
}

/// The child of a scene node that is a handler of the type, or null.
template <class Handler> Handler* HandlerUnder(Node* node) {
    // The array starts as nulls, so slots that getChildren() does not fill stay null. A
    // dynamic_cast of null gives null, which lets the loop run over all 64 slots without knowing
    // the number of children. Only direct children are searched, at most 64 of them, and the first
    // match wins.
    Node* children[64] = {};
    node->getChildren(children, 64);
    for (Node* child : children) {
        if (auto* handler = dynamic_cast<Handler*>(child)) return handler;
    }
    return nullptr;
}

TEST(ARHooks, StartUpAddsTheModeHandlersAndTheirShortcuts) {
    RegisterExpansionAR();
    ConnectARShell(); // as the editor's start-up does
    ConnectARModes();
    PlanTestSession s;
    Scene* scene = s.screen->getScene();
    DocumentContext& document = DocumentContext::Instance();
    // The scene has to be bound before the expansions are initialised, because the handlers are
    // then looked for under this scene's root.
    document.Bind(&Testing::EngineContext(), scene, s.plan);
    InitializeExpansions();
    auto* pathFinding = HandlerUnder<PathFindingModeInteractionHandler>(scene->getRoot());
    auto* panelStamping = HandlerUnder<PanelStampingModeInteractionHandler>(scene->getRoot());
    ASSERT_NE(pathFinding, nullptr);
    ASSERT_NE(panelStamping, nullptr);

    GlobalContext& global = GlobalContext::Instance();
    s.useLayer(s.l1); // a General layer: panels may go there
    // A handler is enabled only while its own mode is current, so it starts disabled and follows
    // each shortcut below.
    EXPECT_FALSE(pathFinding->isEnabled());
    FireShortcut("I");
    EXPECT_EQ(global.CurrentMode(), PathFindingModeInteractionHandler::kMode);
    EXPECT_TRUE(pathFinding->isEnabled());
    EXPECT_FALSE(panelStamping->isEnabled());
    // K switches directly from path finding to panel stamping, without a stop at navigation.
    // Pressed again in its own mode, it returns to navigation.
    FireShortcut("K");
    EXPECT_EQ(global.CurrentMode(), PanelStampingModeInteractionHandler::kMode);
    EXPECT_TRUE(panelStamping->isEnabled());
    FireShortcut("K");
    EXPECT_EQ(global.CurrentMode(), InteractionMode::Navigation);

    // Panel stamping is refused on a stage where no layer takes models.
    for (Layer* layer : s.s1->layers) Layer::ApplyLayerType(layer, kLayerShape);
    // The mode is navigation at this point, where K entered panel stamping a moment ago. The
    // changed layer types are the only difference, so staying in navigation shows the refusal.
    FireShortcut("K");
    EXPECT_EQ(global.CurrentMode(), InteractionMode::Navigation);

    // The handlers leave the scene and the context is unbound while the session still exists. The
    // context is a singleton and would otherwise keep pointers to this test's scene and plan.
    pathFinding->setParent(nullptr);
    panelStamping->setParent(nullptr);
    document.Bind(nullptr, nullptr, nullptr);
}

TEST(ARHooks, TheEditorFrameKeepsTheRoutePreviewOnTheCurrentProject) {
    RegisterExpansionAR();
    PlanTestSession s; // the current project
    // Called before the next line, which dereferences the project's AR appendix at once.
    RegisterExpansionAR()->onProjectInflated(s.project);
    RoutePreview& routing = *AppendixARProject::Of(s.project)->routing;
    // The preview starts without a project, so the final check can pass only if the editor frame
    // sets it.
    EXPECT_EQ(routing.project, nullptr);
    // The expansion's own per-frame hook leaves it alone: the project's update refreshes it,
    // once per frame.
    ForEachEnabledExpansion(&ExpansionBase::update);
    EXPECT_EQ(routing.project, nullptr);
    // The gates are shared state: they are copied here and put back after the frame, so later
    // tests see the ones they expect.
    const EditorFrameGates saved = GetEditorFrameGates();
    // With the first two gates answering true, the frame has to get as far as the editor itself,
    // which the result below confirms.
    GetEditorFrameGates() = {[] { return true; }, [] { return true; }, nullptr, nullptr};
    ImGuiContext* imgui = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(nullptr); // the frame's logic alone, nothing drawn
    EXPECT_EQ(RunEditorFrame(nullptr), EditorFrameResult::Editor);
    ImGui::SetCurrentContext(imgui);
    GetEditorFrameGates() = saved;
    EXPECT_EQ(routing.project, s.project);
}

class ARInspectorHooks : public Testing::InspectorTest {
protected:
    // The base fixture is constructed first, so its project already exists when the hook receives
    // it.
    ARInspectorHooks() {
        RegisterExpansionAR()->onProjectInflated(f.project);
        ConnectARInspectors(); // as the editor's start-up does
        ConnectARShell();
        ConnectARModes();
    }
    // A plain function without state, so it can be passed as the drawing callback to locate(),
    // hovered() and click().
    static void Window() { InspectorWindow::Render(); }
};

TEST_F(ARInspectorHooks, AShapeLayerShowsItsSemanticAreaSwitch) {
    Layer::ApplyLayerType(f.l2, kLayerShape);
    f.project->selection.Select(f.l2);
    // The id is derived from the label and the object it belongs to, so the same label gives
    // different ids for l2 and l1.
    const ImGuiID semantic = id("Semantic Area", {f.l2});
    ImVec2 at;
    ASSERT_TRUE(locate(semantic, Window, &at));
    // Checked before the click, so that the click is known to have caused the change.
    EXPECT_FALSE(Layer::IsSemanticArea(f.l2));
    click(at, Window);
    EXPECT_TRUE(Layer::IsSemanticArea(f.l2));

    // Another layer shows no such section.
    f.project->selection.Clear();
    // The selection was cleared first, so l1 replaces l2 instead of joining it in a
    // multi-selection.
    f.project->selection.Select(f.l1);
    EXPECT_FALSE(hovered(Window).count(id("Semantic Area", {f.l1})));
}

TEST_F(ARInspectorHooks, ThePathFindingModeShowsThePathFinderPanel) {
    f.project->selection.Select(f.m1);
    // ImGui hashes only the part from "###" on, so the visible title in front of it does not
    // affect the id.
    const ImGuiID panel = id("Path Finder###Path Finder");
    EXPECT_FALSE(hovered(Window).count(panel));
    // CurrentMode() returns a reference, so the mode is set without a shortcut. It is shared by
    // all tests and therefore set back at the end.
    GlobalContext::Instance().CurrentMode() = PathFindingModeInteractionHandler::kMode;
    EXPECT_TRUE(hovered(Window).count(panel));
    GlobalContext::Instance().CurrentMode() = InteractionMode::Navigation;
}

TEST_F(ARInspectorHooks, ToolBarButtonsToggleTheModes) {
    // Connects the bar to the real shortcuts: a click calls invoke, which fires the registered
    // shortcut, which changes the mode.
    ButtonBar::Shortcuts().invoke = [](const char* text) { FireShortcut(text); };
    GetShellHooks().isModeAllowed = [](int mode) {
        return GlobalContext::Instance().IsModeAllowed(mode);
    };
    InitializeExpansions();
    f.project->selection.currentStage = f.s1;
    f.project->selection.currentLayer = f.l1;
    // Position and size are fixed, so coordinates found in one frame hold in the next.
    auto bar = [] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1280, 40));
        ImGui::Begin("toolbar", nullptr,
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
        RenderToolBar();
        ImGui::End();
    };
    // Runs one complete ImGui frame and returns the id under the mouse. The input is set before
    // NewFrame(), which is where ImGui takes it in.
    auto run = [&](ImVec2 mouse, bool down) {
        ImGui::GetIO().MousePos = mouse;
        ImGui::GetIO().MouseDown[0] = down;
        ImGui::NewFrame();
        bar();
        ImGui::Render();
        return GImGui->HoveredId;
    };
    // The AR buttons, in order: panel stamping, path finding.
    ImGuiID buttons[2] = {};
    {
        // This frame draws no buttons; it only computes their ids. ImGui seeds an id with the
        // window and the id stack, so the window name, the pushed index and the label must match
        // those the tool bar uses.
        ImGui::NewFrame();
        ImGui::Begin("toolbar", nullptr,
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
        for (int i = 0; i < 2; ++i) {
            ImGui::PushID(i);
            const std::string label =
                    std::string(i == 0 ? kIconInfoPanel : kIconPathFinding) + "##bar.tool.ar";
            buttons[i] = ImGui::GetID(label.c_str());
            ImGui::PopID();
        }
        ImGui::End();
        ImGui::EndFrame();
    }
    ImVec2 found[2] = {};
    bool seen[2] = {};
    // Sweeps the bar at height 15 from x = 2 to 1277 in steps of 3, which meets any button at
    // least 3 pixels wide.
    for (float x = 2.0f; x < 1280.0f; x += 3.0f) {
        const ImGuiID hovered = run(ImVec2(x, 15.0f), false);
        for (int i = 0; i < 2; ++i) {
            if (!seen[i] && hovered == buttons[i]) {
                seen[i] = true;
                // The first hit lies close to the button's left edge. Adding 4 moves the click
                // inwards: a hit at 101 is clicked at 105.
                found[i] = ImVec2(x + 4.0f, 15.0f);
            }
        }
    }
    ASSERT_TRUE(seen[0] && seen[1]);
    GlobalContext& global = GlobalContext::Instance();
    // The first click enters path finding and the second leaves it again. Each click takes two
    // frames at the same point, one with the button down and one with it released.
    for (int expected : {PathFindingModeInteractionHandler::kMode, 0}) {
        run(found[1], true);
        run(found[1], false);
        EXPECT_EQ(global.CurrentMode(), expected);
    }
    run(found[0], true);
    run(found[0], false);
    EXPECT_EQ(global.CurrentMode(), PanelStampingModeInteractionHandler::kMode);
    global.CurrentMode() = InteractionMode::Navigation;
    // The hooks and shortcut calls are shared, so they go back to their default values for later
    // tests.
    GetShellHooks() = ShellHooks{};
    ButtonBar::Shortcuts() = ButtonBar::ShortcutCalls{};
}

/// An expansion that puts a window of its own into the first pane the layout offers it.
class DockingExpansion : public ExpansionBase {
public:
    void dockWindows(unsigned int dockId) override {
        offered.push_back(dockId);
        // The pane was added just above, so the size is 1 for the first offer and larger for the
        // following ones, which are only recorded.
        if (offered.size() > 1) return;
        DockPanel panel;
        panel.key = "window.test.docked";
        panel.title = "Docked";
        panel.target = dockId;
        // The callback captures this object, so the expansion has to outlive the panel.
        panel.content = [this] { ++draws; };
        DockLayout::Get().addPanel(std::move(panel));
    }
    std::vector<unsigned> offered;
    int draws = 0;
};

TEST_F(ARInspectorHooks, TheMainLayoutOffersItsNewPanesForTheExpansionsWindows) {
    // Static, so the expansion is registered once per process even if the test is repeated. Its
    // records can then hold values from the earlier run, hence the clearing below.
    static auto* docking = ExpansionRegistry::Instance().Register<DockingExpansion>("DockingTest");
    ASSERT_NE(docking, nullptr);
    docking->setEnabled(true);
    docking->offered.clear();
    docking->draws = 0;
    DockLayout& dock = DockLayout::Get();
    // Both steps are needed to make the next frame build the layout again: the docks are reset and
    // the flag that marks the layout as built is cleared.
    auto rebuild = [&] {
        dock.reset();
        dock.values.layoutInitialized = false;
    };
    auto layout = [&] {
        RenderMainLayout();
        if (const DockLayout::Area* areas = LastDockAreas()) dock.render(areas);
    };
    rebuild();
    frame(layout);
    // The vector fixes number and order: two panes on the left, one on the right, two at the
    // bottom.
    const std::vector<unsigned> panes = {dock.slot(DockLeft, 0, 0), dock.slot(DockLeft, 1, 0),
                                         dock.slot(DockRight, 0, 0), dock.slot(DockDown, 0, 0),
                                         dock.slot(DockDown, 0, 1)};
    EXPECT_EQ(docking->offered, panes);
    // The window lands in its pane in the same frame; the AR expansion docks nothing.
    ASSERT_EQ(dock.panels().size(), 1u);
    const DockPlacement* placed = dock.placement("window.test.docked");
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->slot, panes[0]);
    EXPECT_EQ(docking->draws, 1);

    // The panes are offered in the frame that builds the layout only, and never to a disabled
    // expansion.
    frame(layout);
    // The second frame makes no new offers, so the count stays at five, while the window is still
    // drawn and its counter goes from 1 to 2.
    EXPECT_EQ(docking->offered.size(), panes.size());
    EXPECT_EQ(docking->draws, 2);
    docking->setEnabled(false);
    // A rebuild is what triggers the offers, so without it an unchanged count would say nothing
    // about the disabled expansion.
    rebuild();
    frame(layout);
    EXPECT_EQ(docking->offered.size(), panes.size());
    // Leaves the shared layout to be built afresh, so that the next user does not start from this
    // test's panes.
    rebuild();
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
