// The editor shell's pure pieces and its per-frame gates: screen layout modes, the dock split and
// slot panes, widget labels, URL encoding, the window table, the asset search path, the view
// set-up arithmetic, the button bar and the editor frame's gates (headless Dear ImGui).
#include "Core/LogCapture.h"
#include "Studio/Widgets/HeadlessImGui.h"

#include "Tarn/Http/UrlEncode.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/App/PlatformHelpers.h"
#include "Tarn/Studio/IntegrationUI/Docking/DockLayout.h"
#include "Tarn/Studio/IntegrationUI/Editor/ComponentTable.h"
#include "Tarn/Studio/IntegrationUI/Editor/DockSlots.h"
#include "Tarn/Studio/IntegrationUI/Editor/EditorFrame.h"
#include "Tarn/Studio/IntegrationUI/Editor/LandingBackground.h"
#include "Tarn/Studio/IntegrationUI/Editor/MainLayout.h"
#include "Tarn/Scene/Context.h"
#include <filament/Engine.h>
#include <filament/MaterialInstance.h>
#include "Tarn/Studio/IntegrationUI/Editor/SceneSetup.h"
#include "Tarn/Studio/IntegrationUI/Editor/ScreenLayout.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/App/ShellHooks.h"
#include "Tarn/Studio/Widgets/ShellWidgets.h"
#include "Tarn/Studio/IntegrationUI/Editor/StartUp.h"
#include "Tarn/Studio/IntegrationUI/Editor/WindowMigrator.h"
#include "Tarn/Studio/IntegrationUI/Shell/ShortcutTable.h"
#include "Tarn/Studio/Window/ShortcutManager.h"
#include "Tarn/Studio/Command/LanguageRegistry.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

// ---- Screen layouts -------------------------------------------------------------------------

TEST(ScreenLayout, ModeTablePlacesTheViews) {
    struct Case {
        int mode;
        bool known;
        unsigned active;
        std::vector<std::string> placements; // "view cell projection"
    };
    const Case cases[] = {
            {-1, true, 0x0, {"0 screen.1$0 0"}},
            {0, true, 0x1, {"0 screen.1$0 0"}},
            {1, true, 0x2, {"1 screen.1$0 1"}},
            {2, true, 0x3, {"0 screen.2v$0 0", "1 screen.2v$1 1"}},
            {3, true, 0x3, {"0 screen.2h$0 0", "1 screen.2h$1 1"}},
            {4, true, 0x7, {"0 screen.2v$0 0", "1 screen.4$1 1", "2 screen.4$3 1"}},
            {5, true, 0x7, {"0 screen.4$0 0", "2 screen.4$2 1", "1 screen.2v$1 1"}},
            {6,
             true,
             0xF,
             {"0 screen.4$0 0", "1 screen.4$1 1", "2 screen.4$2 1", "3 screen.4$3 1"}},
            {7, false, 0x0, {}},
            {-2, false, 0x0, {}},
    };
    for (const Case& c : cases) {
        const ScreenLayoutMode mode = GetScreenLayoutMode(c.mode);
        EXPECT_EQ(mode.known, c.known) << c.mode;
        EXPECT_EQ(mode.activeViews, c.active) << c.mode;
        std::vector<std::string> placed;
        for (int i = 0; i < mode.placementCount; ++i) {
            const ScreenLayoutPlacement& p = mode.placements[static_cast<std::size_t>(i)];
            placed.push_back(std::to_string(p.view) + " " + p.cell + " " +
                             std::to_string(p.projection));
        }
        EXPECT_EQ(placed, c.placements) << c.mode;
    }
}

TEST(ScreenLayout, CellsSplitTheSceneAreaFromTheBottomLeft) {
    const auto& cells = ScreenLayoutCells();
    auto find = [&cells](const std::string& name) {
        for (const ScreenLayoutCell& cell : cells)
            if (name == cell.name) return cell;
        ADD_FAILURE() << name;
        return cells[0];
    };
    // The upper half, the lower-right quarter, the right half.
    EXPECT_FLOAT_EQ(find("screen.2h$0").y, 0.5f);
    EXPECT_FLOAT_EQ(find("screen.2h$1").y, 0.0f);
    const ScreenLayoutCell lowerRight = find("screen.4$3");
    EXPECT_FLOAT_EQ(lowerRight.x, 0.5f);
    EXPECT_FLOAT_EQ(lowerRight.y, 0.0f);
    EXPECT_FLOAT_EQ(find("screen.4$0").y, 0.5f);
    EXPECT_FLOAT_EQ(find("screen.2v$1").width, 0.5f);
    EXPECT_FLOAT_EQ(find("screen.2v$1").height, 1.0f);
}

TEST(ScreenLayout, DockRectanglesBecomeBottomLeftPixels) {
    // A display 1000 points high at framebuffer scale 2.
    const PixelRect r = DockRectToPixels(100, 62, 900, 700, 1000, 2, 2);
    EXPECT_FLOAT_EQ(r.x, 200);
    EXPECT_FLOAT_EQ(r.y, 600);
    EXPECT_FLOAT_EQ(r.width, 1600);
    EXPECT_FLOAT_EQ(r.height, 1276);
    // A change of 0.00005 pixel is no change; half a pixel is.
    EXPECT_FALSE(ScreenRectChanged({10, 10, 100, 100}, {10.00005f, 10, 100, 100}));
    EXPECT_TRUE(ScreenRectChanged({10, 10, 100, 100}, {10, 10, 100.5f, 100}));
}

// ---- Dock slots and the main split ----------------------------------------------------------

TEST(DockSlots, WindowNamesAndPaneSplits) {
    EXPECT_STREQ(DockLayoutWindowName(1, 0, 1), "##window.layout.left$0@1");
    EXPECT_STREQ(DockLayoutWindowName(1, -1, 0), "##window.layout.left");
    EXPECT_STREQ(DockLayoutWindowName(3, 2, -1), "##window.layout.down$2");
    EXPECT_TRUE(DockAreaStacksPanes(1));
    EXPECT_TRUE(DockAreaStacksPanes(2));
    EXPECT_FALSE(DockAreaStacksPanes(3));

    EXPECT_TRUE(DockSlotPaneRatios(1).empty()); // a lone pane is the slot itself
    EXPECT_EQ(DockSlotPaneRatios(2), std::vector<float>({0.5f}));
    const std::vector<float> three = DockSlotPaneRatios(3);
    ASSERT_EQ(three.size(), 2u);
    EXPECT_FLOAT_EQ(three[0], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(three[1], 0.5f);
}

TEST(DockSlots, MainSplitCapsTheRegions) {
    // 1920 x 1080: the left area would be 384 pixels wide, capped at 360; the down area 0.33 of
    // the height, capped at 240; a size above 1 is taken as pixels.
    const MainDockSplit split =
            ComputeMainDockSplit(1920, 1080, 0.2f, 300.0f, 0.33f, 360, 360, 240, 30, 32, 32);
    EXPECT_FLOAT_EQ(split.left, 360);
    EXPECT_FLOAT_EQ(split.right, 300);
    EXPECT_FLOAT_EQ(split.down, 240);
    EXPECT_FLOAT_EQ(split.leftRatio, 360.0f / 1920.0f);
    EXPECT_FLOAT_EQ(split.rightRatio, 300.0f / (1920.0f - 360.0f));
    EXPECT_FLOAT_EQ(split.downRatio, 240.0f / (1080.0f - 64.0f));
    EXPECT_FLOAT_EQ(split.upRatio, 30.0f / (1080.0f - 64.0f - 240.0f));
    // A small display keeps the fractions.
    const MainDockSplit small =
            ComputeMainDockSplit(1000, 600, 0.2f, 0.2f, 0.33f, 360, 360, 240, 30, 32, 32);
    EXPECT_FLOAT_EQ(small.left, 200);
    EXPECT_FLOAT_EQ(small.down, 198);
}

// The regions as drawn: dragged sizes win over the split's, an empty region takes no room, and
// the scene keeps 160 points beside and above the regions.
TEST(DockSlots, RegionsTakeTheirDraggedSizesAndEmptyOnesGiveWay) {
    const MainDockSplit split =
            ComputeMainDockSplit(1280, 1024, 0.2f, 0.2f, 0.33f, 360, 360, 240, 30, 32, 32);
    struct Case {
        const char* what;
        float dragged[3];
        bool holds[3];
        float left, right, down;
    };
    const Case cases[] = {
            {"the split's sizes", {0, 0, 0}, {true, true, true}, 256, 256, 240},
            {"dragged wider and lower", {400, 300, 500}, {true, true, true}, 400, 300, 500},
            {"the bottom region emptied", {0, 0, 0}, {true, true, false}, 256, 256, 0},
            {"every region emptied", {400, 0, 0}, {false, false, false}, 0, 0, 0},
            {"sides dragged over the scene share what is left",
             {1000, 1000, 0},
             {true, true, true},
             560,
             560,
             240},
            {"the bottom dragged over the scene", {0, 0, 900}, {true, true, true}, 256, 256, 770},
    };
    for (const Case& c : cases) {
        const MainDockSplit fit = FitMainDockRegions(split, 1280, 960, c.dragged, c.holds, 160);
        EXPECT_FLOAT_EQ(fit.left, c.left) << c.what;
        EXPECT_FLOAT_EQ(fit.right, c.right) << c.what;
        EXPECT_FLOAT_EQ(fit.down, c.down) << c.what;
        EXPECT_FLOAT_EQ(fit.up, 30) << c.what;
    }
}

// ---- Labels and texts -------------------------------------------------------------------------

TEST(ShellWidgets, UrlEncodingOfFileNames) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
            {"a b/c.png", "a%20b%2fc.png"}, {"\xC3\xA9", "%c3%a9"},       {"", ""},
            {"A-z_0.9~", "A-z_0.9~"},       {"1+1=2&x", "1%2b1%3d2%26x"},
    };
    for (const Case& c : cases) EXPECT_EQ(Http::UrlEncode(c.in), c.out) << c.in;
}

// ---- The window table -------------------------------------------------------------------------

TEST(ComponentTable, SevenWindowsInRegistrationOrder) {
    const auto& table = ComponentTable();
    const char* keys[] = {"window.stage",   "window.table", "window.editable",     "window.history",
                          "window.message", "window.asset", "window.viewer.street"};
    const int areas[] = {1, 1, 2, 2, 3, 3, -1};
    const int panes[] = {0, 0, 0, 0, 0, 1, 0};
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_STREQ(table[i].key, keys[i]);
        EXPECT_EQ(table[i].area, areas[i]) << keys[i];
        EXPECT_EQ(table[i].pane, panes[i]) << keys[i];
    }
    // The label keeps the key as its identity whatever the language shows.
    EXPECT_EQ(ComponentLabel(table[0]), std::string(table[0].icon) + "  Hierarchy###window.stage");
    EXPECT_EQ(ComponentLabel(table[6]),
              std::string(table[6].icon) + "   Street Viewer###window.viewer.street");
}

// ---- Start-up texts -----------------------------------------------------------------------------

TEST(StartUp, AssetSearchPathIsASortedSetOfPieces) {
    using Set = std::set<std::string>;
    EXPECT_EQ(SplitSearchPath(":./:../../../assets:", ':'), (Set{"", "../../../assets", "./"}));
    const Set drives = SplitSearchPath("C:/a:C:/b:./:../../../assets:", ':');
    EXPECT_EQ(std::vector<std::string>(drives.begin(), drives.end()),
              (std::vector<std::string>{"../../../assets", "./", "/a", "/b", "C"}));
    EXPECT_EQ(SplitSearchPath("", ':'), (Set{"./"}));
    EXPECT_EQ(SettingsFileName("ini"), "tessary-1.6.4.ini");
    EXPECT_EQ(SettingsFileName("preference"), "tessary-1.6.4.preference");
}

TEST(StartUp, ProjectFileFromTheCommandLine) {
    struct Case {
        std::vector<std::string> arguments;
        std::string file;
        int ignored;
    };
    const std::vector<Case> cases = {
            {{}, "", 0},
            {{"site.tsproj"}, "/home/author/maps/site.tsproj", 0},
            {{"../other/site.tsproj"}, "/home/author/other/site.tsproj", 0},
            {{"/data/Étage 1.tsproj"}, "/data/Étage 1.tsproj", 0},
            {{"--verbose", "site.tsproj"}, "/home/author/maps/site.tsproj", 1},
            {{"a.tsproj", "b.tsproj"}, "/home/author/maps/a.tsproj", 1},
            {{"-"}, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? std::string("none") : c.arguments.front());
        TarnTest::LogCapture log;
        EXPECT_EQ(ProjectFileArgument(c.arguments, "/home/author/maps"), c.file);
        EXPECT_EQ(log.count("RunEditor() -> argument ignored : "), c.ignored) << log.all();
    }
}

TEST(StartUp, ResourcePathsPreferTheWorkingFolder) {
    const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / "tessary-shell-test";
    std::filesystem::create_directories(folder);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    std::ofstream("shell-test.lang") << "key\ttext\n";
    EXPECT_EQ(ResolveResourcePath("shell-test.lang"), "shell-test.lang");
    EXPECT_EQ(ResolveResourcePath("missing-shell-test.lang"), "");
    EXPECT_EQ(ResolveResourcePath(""), "");
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);

    EXPECT_EQ(FormatMacAddress({0x00, 0x1a, 0x2b, 0xc3, 0xd4, 0xff}), "00:1A:2B:C3:D4:FF");
    EXPECT_FALSE(IsMachineNodeIdSet({0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(IsMachineNodeIdSet({0, 0, 0, 0, 0, 1}));
    EXPECT_FALSE(GetExecutableFile().empty());
    EXPECT_EQ(GetTemporaryPath().back(), '/');
}

// ---- View set-up arithmetic --------------------------------------------------------------------

TEST(SceneSetup, ProjectionsPosesAndLayerMasks) {
    EXPECT_NEAR(ViewHalfExtent(2.5), 1.0355, 1e-4);
    EXPECT_NEAR(ViewHalfExtent(1.0), 0.4142, 1e-4);

    // The top view: looking down -y with -z up on the screen.
    const filament::math::mat4 top = LookAtMatrix({0, 20, 0}, {0, 2, 0}, {0, 0, -1});
    EXPECT_NEAR(top[0].x, 1.0, 1e-6);
    EXPECT_NEAR(top[1].z, -1.0, 1e-6);
    EXPECT_NEAR(top[2].y, 1.0, 1e-6);
    EXPECT_NEAR(top[3].y, 20.0, 1e-6);
    // Looking along the up vector: the up vector is turned aside, the matrix stays finite.
    const filament::math::mat4 degenerate = LookAtMatrix({0, 20, 0}, {0, 0, 0}, {0, 1, 0});
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_TRUE(std::isfinite(degenerate[c][r]));
    EXPECT_NEAR(degenerate[2].y, 1.0, 1e-6);

    const bool all[7] = {true, true, true, true, true, true, true};
    const bool route[7] = {false, false, false, false, true, false, false};
    const bool none[7] = {};
    EXPECT_EQ(VisibleLayerMask(all), 0xFE);
    EXPECT_EQ(VisibleLayerMask(route), 0x20);
    EXPECT_EQ(VisibleLayerMask(none), 0x00);
}

// ---- Window migrator ----------------------------------------------------------------------------

TEST(WindowMigrator, PanelsAreDrawnInTheirHostOnly) {
    Testing::HeadlessImGui imgui(ImVec2(800, 600));
    WindowMigrator& migrator = WindowMigrator::Instance();
    // Hosts are only compared, never used, here.
    auto* hostA = reinterpret_cast<UI::ScreenUI*>(0x1000);
    auto* hostB = reinterpret_cast<UI::ScreenUI*>(0x2000);
    int drawnA = 0, drawnB = 0;
    bool allowed = true;
    WindowMigrator::MigrationData& a = migrator.add([&](UI::ScreenUI*, void*) { ++drawnA; },
                                                    "A###test.a", [] { return 42; }, {}, hostA);
    WindowMigrator::MigrationData& b =
            migrator.add([&](UI::ScreenUI*, void*) { ++drawnB; }, "B###test.b", {},
                         [&allowed](bool*) { return allowed; }, hostB);
    EXPECT_EQ(a.id, ImHashStr("A###test.a"));
    auto frame = [&](UI::ScreenUI* host) {
        ImGui::NewFrame();
        migrator.render(host);
        ImGui::Render();
    };
    frame(hostA);
    EXPECT_EQ(a.dockRequest, 42); // the default dock place, asked once
    EXPECT_EQ(drawnA, 1);
    EXPECT_EQ(drawnB, 0);
    frame(hostB);
    EXPECT_EQ(drawnB, 1);
    allowed = false; // the open hook keeps it closed
    EXPECT_FALSE(WindowMigrator::IsShown(b));
    frame(hostB);
    EXPECT_EQ(drawnB, 1);
    a.host = nullptr; // closed
    frame(hostA);
    EXPECT_EQ(drawnA, 1);
    EXPECT_FALSE(WindowMigrator::IsShown(a));
}

/// A window of its own's layout with panels "test.a" and "test.b", drawn 640 x 480 with the mouse
/// at (300, 200); a panel's requests are applied before the layout is drawn.
struct TwoPanelWindow {
    TwoPanelWindow() {
        for (const char* key : {"test.a", "test.b"}) {
            DockPanel panel;
            panel.key = key;
            panel.title = key;
            layout.addPanel(std::move(panel));
        }
    }
    void frame(WindowMigrator::MigrationData* apply = nullptr) {
        ImGui::GetIO().MousePos = ImVec2(300, 200);
        ImGui::NewFrame();
        if (apply != nullptr) apply->applyPendingPlacement(layout);
        layout.render(0.0f, 0.0f, 640.0f, 480.0f);
        ImGui::Render();
    }
    DockLayout layout{DockModel::Kind::Window};
};

// Placement requests: applied, a floating panel takes the asked size and place (absolute, scaled
// from where it was drawn, or from the mouse); a docked one keeps its node's unless it keeps its
// own placement; the focus shows a docked panel's tab. A request still pending is kept unless
// `force`; applying clears every request.
TEST(WindowMigrator, PlacementRequestsAreAppliedAsAsked) {
    using M = WindowMigrator;
    Testing::HeadlessImGui imgui(ImVec2(640, 480));
    struct Case {
        const char* what;
        bool floating; ///< floated at (20, 30), 100 x 80, first
        bool keepOwn;
        int size;
        float w, h;
        int position;
        float x, y;
        bool docked; ///< expected: still in its node (which fills the window)
        float ex, ey, ew, eh;
    };
    const Case cases[] = {
            {"absolute", true, false, M::Absolute, 300, 200, M::Absolute, 50, 60, false, 50, 60,
             300, 200},
            {"scaled", true, false, M::Scale, 2, 1.5f, M::Scale, 2, 2, false, 40, 60, 200, 120},
            {"from the mouse", true, false, M::NoRequest, 0, 0, M::FromMouse, -10, -5, false, 290,
             195, 100, 80},
            {"docked", false, false, M::Absolute, 300, 200, M::Absolute, 50, 60, true, 0, 0, 640,
             480},
            {"docked, keeping its own", false, true, M::Absolute, 300, 200, M::Absolute, 50, 60,
             false, 50, 60, 300, 200},
    };
    for (const Case& c : cases) {
        TwoPanelWindow w;
        w.frame();
        if (c.floating) w.layout.floatAt("test.a", 20, 30, 100, 80);
        w.frame();
        w.frame();
        M::MigrationData panel;
        panel.label = "A###test.a";
        panel.keepOwnPlacement = c.keepOwn;
        panel.requestSize(c.size, c.w, c.h);
        panel.requestPosition(c.position, c.x, c.y);
        w.frame(&panel);
        w.frame();
        EXPECT_FALSE(panel.placementPending()) << c.what;
        EXPECT_FALSE(panel.keepOwnPlacement) << c.what;
        const DockPlacement* placed = w.layout.placement("test.a");
        ASSERT_NE(placed, nullptr) << c.what;
        EXPECT_EQ(placed->slot != 0, c.docked) << c.what;
        EXPECT_NEAR(placed->x, c.ex, 0.5f) << c.what;
        EXPECT_NEAR(placed->y, c.ey, 0.5f) << c.what;
        EXPECT_NEAR(placed->width, c.ew, 0.5f) << c.what;
        EXPECT_NEAR(placed->height, c.eh, 0.5f) << c.what;
    }

    M::MigrationData panel;
    panel.label = "B###test.b";
    panel.requestSize(M::Absolute, 10, 20);
    panel.requestSize(M::Scale, 2, 2); // pending: kept
    panel.requestPosition(M::Absolute, 1, 2);
    panel.requestPosition(M::FromMouse, 3, 4);
    EXPECT_EQ(panel.sizeRequest, M::Absolute);
    EXPECT_FLOAT_EQ(panel.requestWidth, 10);
    EXPECT_EQ(panel.positionRequest, M::Absolute);
    EXPECT_FLOAT_EQ(panel.requestY, 2);
    panel.force = true;
    panel.requestSize(M::Scale, 2, 3);
    panel.requestPosition(M::FromMouse, 3, 4);
    EXPECT_EQ(panel.sizeRequest, M::Scale);
    EXPECT_FLOAT_EQ(panel.requestHeight, 3);
    EXPECT_EQ(panel.positionRequest, M::FromMouse);
    EXPECT_FLOAT_EQ(panel.requestX, 3);

    // The focus brings a docked panel's tab to the front.
    TwoPanelWindow w;
    w.frame();
    w.frame();
    ASSERT_FALSE(w.layout.placement("test.b")->selected);
    M::MigrationData focused;
    focused.label = "B###test.b";
    focused.focusRequest = true;
    w.frame(&focused);
    w.frame();
    EXPECT_TRUE(w.layout.placement("test.b")->selected);
    EXPECT_NE(w.layout.placement("test.b")->slot, 0u);
    EXPECT_FALSE(focused.focusRequest);
}

// The drag state machine: which state a frame's observation leads to.
TEST(WindowMigrator, DragStatesByObservation) {
    using M = WindowMigrator;
    struct Case {
        const char* what;
        int from;
        M::Observation seen;
        int to;
    };
    M::Observation moving;
    moving.panelMoving = true;
    M::Observation outside = moving;
    outside.beyondMargin = true;
    M::Observation overHost = outside;
    overHost.hostUnderMouse = true;
    M::Observation only = moving;
    only.onlyPanelOfTemporary = true;
    M::Observation released;
    released.dragOver = true;
    M::Observation releasedOverHost = released;
    releasedOverHost.hostUnderMouse = true;
    M::Observation nativeOverHost;
    nativeOverHost.hostUnderMouse = true;
    const Case cases[] = {
            {"nothing moves", M::Idle, {}, M::Idle},
            {"a panel moves inside its window", M::Idle, moving, M::Following},
            {"past the margin, nothing under the mouse", M::Following, outside, M::MakeTemporary},
            {"past the margin over another host", M::Following, overHost, M::MoveToHost},
            {"the only panel of a temporary window", M::Idle, only, M::MakeTemporary},
            {"released inside", M::Following, released, M::Idle},
            {"the window follows the mouse", M::NativeDrag, {}, M::NativeDrag},
            {"over a host while following", M::NativeDrag, nativeOverHost, M::DropIntoHost},
            {"released while following, even over a host", M::NativeDrag, releasedOverHost,
             M::Idle},
            {"a move into a host lasts one frame", M::MoveToHost, {}, M::Idle},
            {"a drop lasts one frame", M::DropIntoHost, {}, M::Idle},
    };
    for (const Case& c : cases) EXPECT_EQ(M::Advance(c.from, c.seen), c.to) << c.what;
}

TEST(WindowMigrator, FifteenUnitsAroundAWindowStillCountAsInside) {
    struct Case {
        int x, y;
        bool beyond;
    };
    const Case cases[] = {{-15, 10, false}, {-16, 10, true}, {215, 10, false}, {216, 10, true},
                          {10, -15, false}, {10, -16, true}, {10, 115, false}, {10, 116, true}};
    for (const Case& c : cases)
        EXPECT_EQ(WindowMigrator::IsBeyondMargin(c.x, c.y, 200, 100), c.beyond)
                << c.x << "," << c.y;
}

TEST(WindowMigrator, ThePoolGivesTheLastReturnedWindowAndDoublesWhenEmpty) {
    WindowMigrator& migrator = WindowMigrator::Instance();
    const std::size_t before = migrator.poolSize();
    std::vector<WindowMigrator::TemporaryWindow*> taken;
    for (int i = 0; i < 16; ++i) taken.push_back(migrator.acquire());
    EXPECT_EQ(migrator.poolSize(), before == 0 ? 16u : before);
    migrator.release(taken[3]);
    migrator.release(taken[7]);
    EXPECT_EQ(migrator.acquire(), taken[7]); // the most recently returned
    EXPECT_EQ(migrator.acquire(), taken[3]);
    EXPECT_EQ(migrator.activeCount(), 16u);
    WindowMigrator::TemporaryWindow* seventeenth = migrator.acquire();
    EXPECT_EQ(migrator.poolSize(), 32u);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), seventeenth), 0);
    migrator.release(seventeenth);
    for (auto* window : taken) migrator.release(window);
    EXPECT_EQ(migrator.activeCount(), 0u);
}

// ---- Landing background -----------------------------------------------------------------------

TEST(LandingBackground, OneMaterialPerContextAndAnInstancePerForm) {
    Context context(nullptr, Context::BACKEND_NOOP);
    LandingBackgroundState first, second;
    ASSERT_TRUE(LoadLandingBackgroundMaterial(first, context));
    filament::Material* material = context.findMaterial(kLandingMaterialName);
    ASSERT_NE(material, nullptr);
    ASSERT_TRUE(LoadLandingBackgroundMaterial(second, context));
    EXPECT_EQ(context.findMaterial(kLandingMaterialName), material); // not built again
    EXPECT_NE(first.background, second.background);
    EXPECT_EQ(first.background->getMaterial(), material);
    EXPECT_EQ(first.context, &context);
    context.getEngine()->destroy(first.background);
    context.getEngine()->destroy(second.background);
}

// ---- Button bar ---------------------------------------------------------------------------------

// The seven layer-type buttons at the right end of the status bar, along the display's bottom
// edge: every tooltip shows whole on the display, above the bar.
TEST(ButtonBar, StatusBarTooltipsShowOnTheDisplay) {
    Testing::HeadlessImGui imgui(ImVec2(1280, 800));
    const ButtonBar::ShortcutCalls saved = ButtonBar::Shortcuts();
    ButtonBar::Shortcuts().label = [](const char* text) { return std::string(text); };
    const float barHeight = DockLayout::Get().values.statusBarHeight;
    const float barTop = 800.0f - barHeight;
    int shown = 0;
    for (float x = 1280.0f - 8.0f * barHeight; x < 1280.0f; x += 4.0f) {
        for (int frame = 0; frame < 3;
             ++frame) { // hovered from the second frame, sized by the third
            ImGui::GetIO().MousePos = ImVec2(x, barTop + barHeight * 0.5f);
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, barTop));
            ImGui::SetNextWindowSize(ImVec2(1280, barHeight));
            ImGui::Begin("##window.bar.status", nullptr,
                         ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar);
            RenderStatusBar();
            ImGui::End();
            ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
            if (frame == 2 && tip != nullptr && tip->Active && !tip->Hidden) {
                ++shown;
                EXPECT_GE(tip->Pos.x, 0.0f) << x;
                EXPECT_LE(tip->Pos.x + tip->Size.x, 1280.0f) << x;
                EXPECT_GE(tip->Pos.y, 0.0f) << x;
                EXPECT_LE(tip->Pos.y + tip->Size.y, barTop) << x;
            }
            ImGui::Render();
        }
    }
    EXPECT_GE(shown, 7);
    ButtonBar::Shortcuts() = saved;
}

// The tool bar's layout buttons name their shortcuts by label (Ctrl+1), as the menus do, never
// by the registered text (MOD+1).
TEST(ButtonBar, LayoutButtonsShowTheLabelsOfTheirShortcuts) {
    Testing::HeadlessImGui imgui(ImVec2(1280, 600));
    const ButtonBar::ShortcutCalls saved = ButtonBar::Shortcuts();
    InitializeShortcuts();
    ButtonBar::Shortcuts().label = [](const char* text) {
        const ShortcutManager& main = ShortcutManager::Main();
        const char* label = main.GetLabel(main.Find(text));
        return std::string(label != nullptr ? label : "");
    };
    // What the frame drew as text, tooltips included, with the pointer at x. Logging ends with
    // the first top window that ends (a tooltip), which hands the text to the clipboard.
    static std::string clipboard;
    ImGui::GetIO().SetClipboardTextFn = [](void*, const char* text) { clipboard += text; };
    const auto texts = [](float x) {
        clipboard.clear();
        ImGui::GetIO().MousePos = ImVec2(x, 15.0f);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1280, 40));
        ImGui::Begin("toolbar", nullptr,
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
        ImGui::LogToClipboard();
        RenderToolBar();
        ImGui::End();
        ImGui::Render();
        return clipboard;
    };
    std::vector<std::string> tooltips;
    for (float x = 2.0f; x < 400.0f; x += 3.0f) {
        texts(x); // a window takes the pointer from its second frame on
        const std::string drawn = texts(x);
        if (drawn.find("View Layout") != std::string::npos) tooltips.push_back(drawn);
    }
    for (const char* label : {"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+5"}) {
        EXPECT_TRUE(std::any_of(tooltips.begin(), tooltips.end(), [label](const std::string& t) {
            return t.find(label) != std::string::npos;
        })) << label;
    }
    for (const std::string& tooltip : tooltips) {
        EXPECT_EQ(tooltip.find("MOD"), std::string::npos) << tooltip;
    }
    ButtonBar::Shortcuts() = saved;
}

// ---- Editor frame gates ---------------------------------------------------------------------------

struct GateState {
    static inline bool version = true;
    static inline bool signedIn = true;
    static inline int updateForms = 0;
    static inline int signInForms = 0;
};

class EditorFrameGatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = GetEditorFrameGates();
        GetEditorFrameGates() = {
                [] { return GateState::version; }, [] { return GateState::signedIn; },
                [] { ++GateState::updateForms; }, [] { ++GateState::signInForms; }};
        GateState::version = true;
        GateState::signedIn = true;
        GateState::updateForms = GateState::signInForms = 0;
        CommandManager::Get().Reset();
    }
    void TearDown() override {
        CommandManager::Get().Reset();
        GetEditorFrameGates() = saved;
    }
    static std::size_t Pending() { return CommandManager::Get().Pending().size(); }
    EditorFrameGates saved;
};

TEST_F(EditorFrameGatesTest, NothingRunsBehindTheFormsAndCommandsWaitForTheEditor) {
    Testing::HeadlessImGui imgui(ImVec2(1920, 1080));
    DockLayout& dock = DockLayout::Get();
    dock.values.maxLeftWidth = dock.values.maxRightWidth = 360.0f; // as start-up sets them
    dock.values.maxDownHeight = 240.0f;
    dock.reset();
    AddBuiltInPanels(dock, {});
    CommandManager::Get().OpenMergeSession();
    ASSERT_EQ(Pending(), 1u);
    auto frame = [] {
        ImGui::NewFrame();
        const EditorFrameResult result = RunEditorFrame(nullptr);
        ImGui::Render();
        return result;
    };

    GateState::version = false;
    EXPECT_EQ(frame(), EditorFrameResult::UpdateRequired);
    EXPECT_EQ(GateState::updateForms, 1);
    EXPECT_EQ(GateState::signInForms, 0);
    EXPECT_EQ(Pending(), 1u);

    GateState::version = true;
    GateState::signedIn = false;
    EXPECT_EQ(frame(), EditorFrameResult::SignIn);
    EXPECT_EQ(GateState::signInForms, 1);
    EXPECT_EQ(Pending(), 1u);

    GateState::signedIn = true;
    EXPECT_EQ(frame(), EditorFrameResult::Editor);
    EXPECT_EQ(Pending(), 0u);
    // The layout fitted the dock space: left 360 (capped), right 360, down 240 (capped), under
    // the menu bar (32) and the tool bar (30).
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    GetDockSpaceRect(minX, minY, maxX, maxY);
    EXPECT_FLOAT_EQ(minX, 360);
    EXPECT_FLOAT_EQ(minY, 62);
    EXPECT_FLOAT_EQ(maxX, 1560);
    EXPECT_FLOAT_EQ(maxY, 1080 - 32 - 240);
    EXPECT_NE(ImGui::FindWindowByName("##window.bar.menu"), nullptr);
    EXPECT_NE(ImGui::FindWindowByName("##window.bar.status"), nullptr);
    EXPECT_NE(ImGui::FindWindowByName("##window.layout.up"), nullptr);

    // The bottom region emptied (its two panels closed): the scene takes its room down to the
    // status bar; the side regions keep theirs.
    for (DockPanel& panel : dock.panels())
        if (panel.key == "window.message" || panel.key == "window.asset") panel.shown = false;
    frame();
    frame();
    GetDockSpaceRect(minX, minY, maxX, maxY);
    EXPECT_FLOAT_EQ(minX, 360);
    EXPECT_FLOAT_EQ(maxX, 1560);
    EXPECT_FLOAT_EQ(maxY, 1080 - 32);
    CommandManager::Get().CloseMergeSession();
    dock.reset();
}

TEST_F(EditorFrameGatesTest, BeforeTheFontsExistCommandsStillRunButNothingIsDrawn) {
    ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
    CommandManager::Get().OpenMergeSession();
    GateState::signedIn = false;
    EXPECT_EQ(RunEditorFrame(nullptr), EditorFrameResult::SignIn);
    EXPECT_EQ(GateState::signInForms, 0);
    EXPECT_EQ(Pending(), 1u);
    GateState::signedIn = true;
    EXPECT_EQ(RunEditorFrame(nullptr), EditorFrameResult::Editor);
    EXPECT_EQ(Pending(), 0u);
    CommandManager::Get().CloseMergeSession();
}

TEST_F(EditorFrameGatesTest, TheProjectUpdatesLastInEverySignedInFrame) {
    ASSERT_EQ(ImGui::GetCurrentContext(), nullptr); // nothing drawn: the frame's logic alone
    DocumentContext& document = DocumentContext::Instance();
    Context* boundContext = document.GetEngineContext();
    Scene* boundScene = document.GetMainScene();
    Plan::Plan* boundPlan = document.GetPlanView();
    Context engine(nullptr, Context::BACKEND_NOOP);
    document.Bind(&engine, nullptr, nullptr);
    Project* project = CreateDefaultProject(); // current from now on
    ASSERT_NE(project, nullptr);
    Stage* stage = project->stages.at(0);
    const auto orderNumbers = [stage] {
        std::vector<std::int32_t> numbers;
        for (const Layer* layer : stage->layers) numbers.push_back(layer->GetIndex());
        return numbers;
    };
    std::vector<std::int32_t> positions(stage->layers.size());
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = std::int32_t(i);
    EXPECT_EQ(orderNumbers(), positions); // numbered as read, before any update

    // Signed out, the project waits; the first editor frame runs its update.
    stage->pending |= Stage::kPendingLayerOrder;
    GateState::signedIn = false;
    RunEditorFrame(nullptr);
    EXPECT_NE(stage->pending & Stage::kPendingLayerOrder, 0u);
    GateState::signedIn = true;
    RunEditorFrame(nullptr);
    EXPECT_EQ(stage->pending & Stage::kPendingLayerOrder, 0u);

    // With the order in place the shape tool of a new project takes the shape layer nearest the
    // current "3D Object" layer: "Misc", which the template puts next to it for that.
    ASSERT_EQ(project->selection.currentLayer, stage->layers.at(9));
    GlobalContext::Instance().ToggleMode(InteractionMode::ShapeDrawing);
    ASSERT_NE(project->selection.currentLayer, nullptr);
    EXPECT_EQ(project->selection.currentLayer->GetName(), "Misc");
    GlobalContext::Instance().ToggleMode(InteractionMode::ShapeDrawing);

    // A change made by a shortcut is applied in the same frame: the update runs after them.
    const ShellHooks saved = GetShellHooks();
    GetShellHooks().updateShortcuts = [] {
        Stage* first = GlobalContext::Instance().GetEditorState()->stages.at(0);
        std::rotate(first->layers.begin(), first->layers.begin() + 1, first->layers.end());
        first->pending |= Stage::kPendingLayerOrder; // its layer list changed
    };
    RunEditorFrame(nullptr);
    GetShellHooks() = saved;
    EXPECT_EQ(stage->layers.back()->GetName(), "Reference");
    EXPECT_EQ(orderNumbers(), positions);

    Project::Dispose(project); // no longer current
    document.Bind(boundContext, boundScene, boundPlan);
}

// The state-machine editor's shortcuts claim the keys while its window is hovered; once that
// window is gone (closed under the pointer), Ctrl+Z in the next editor frame still undoes, and
// that frame runs the undo it queued.
TEST_F(EditorFrameGatesTest, AManagerThatClaimedAnEarlierFrameLeavesTheKeysToTheEditor) {
    Testing::HeadlessImGui imgui(ImVec2(1280, 800));
    ShortcutManager::SetFocusCheck([] { return true; });
    const ShellHooks saved = GetShellHooks();
    static std::size_t queuedByKeys = 0;
    queuedByKeys = 0;
    GetShellHooks().updateShortcuts = [] {
        ShortcutManager::Main().Update();
        queuedByKeys = Pending();
    };
    if (ShortcutManager::Main().Find("MOD+Z") < 0) {
        ShortcutManager::Main().Register(
                "MOD+Z", [](const ShortcutTuple&) { RequestUndo(); }, ShortcutManager::Pressed);
    }
    constexpr int kZ = 29;
    ImGuiIO& io = ImGui::GetIO();

    // The last frame of the state-machine editor's window: hovered, its manager claims the keys.
    ImGui::NewFrame();
    ShortcutManager::Get("VisualFSM").Update();
    ImGui::Render();
    ASSERT_TRUE(ShortcutManager::Get("VisualFSM").dispatched());

    io.KeyCtrl = true;
    io.KeysDown[kZ] = true;
    ImGui::NewFrame();
    RunEditorFrame(nullptr);
    ImGui::Render();
    io.KeyCtrl = false;
    io.KeysDown[kZ] = false;
    EXPECT_EQ(queuedByKeys, 1u) << "Ctrl+Z queued no undo";
    EXPECT_EQ(Pending(), 0u) << "the frame that took the key in runs what it queued";
    EXPECT_TRUE(ShortcutManager::Main().dispatched());

    GetShellHooks() = saved;
    ShortcutManager::SetFocusCheck(nullptr);
    ShortcutManager::ResetAll();
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
