/*
 * Draws the fixed frame of the editor, which is the menu, status and tool bars, and works out the
 * rectangles of the dock regions around the scene. RenderMainLayout builds the dock layout when
 * needed, sizes the regions through the DockSlots functions and stores the result in gAreas and
 * gDockRect, which LastDockAreas and GetDockSpaceRect hand out to later steps of the frame. The
 * two button bars read their states afresh on each call. RenderModalLayer does not depend on the
 * layout and is called separately.
 */
#include "Tarn/Studio/IntegrationUI/Editor/MainLayout.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Docking/DockLayout.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/Widgets/Notifications.h"
#include "Tarn/Studio/IntegrationUI/App/Preference.h"
#include "Tarn/Studio/IntegrationUI/Editor/DockSlots.h"
#include "Tarn/Studio/IntegrationUI/Editor/StatusBarReadout.h"
#include "Tarn/Studio/IntegrationUI/App/ShellHooks.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>


namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr ImGuiWindowFlags kBarFlags =
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
// Unlike kBarFlags this leaves out NoSavedSettings, which the tool bar adds in its own Begin call.
constexpr ImGuiWindowFlags kAreaFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                        ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_NoBringToFrontOnFocus;
// Drawn as text between button groups, because both bars set the item spacing to zero and the
// buttons would otherwise touch.
constexpr const char* kGap = "    ";
constexpr float kMinScene = 160.0f; // the least of the scene that the regions leave

// The centre area as left, top, right and bottom; all zero until the first layout.
float gDockRect[4] = {0, 0, 0, 0};
DockLayout::Area gAreas[DockRegionCount];
bool gAreasSet = false;

/**
 * Queues the buttons in runs (a run ends where the next entry's run number differs), renders each
 * run with a gap between runs, then handles every button: a click fires its shortcut, hovering
 * shows its tooltip. The results of all runs accumulate, so the indices are the table's.
 */
template <class Entry, std::size_t N, class MakeButton>
void RenderButtonRuns(ButtonBar& bar, const Entry (&entries)[N], MakeButton makeButton) {
    for (std::size_t i = 0; i < N; ++i) {
        bar.queue(makeButton(entries[i]));
        // Entries of one run must stand next to each other: run numbers 1, 1, 2 render after the
        // second and the third entry. The test against N comes first, so the last entry does not
        // read past the table.
        if (i + 1 != N && entries[i + 1].run == entries[i].run) continue;
        bar.render();
        if (i + 1 != N) {
            ImGui::TextUnformatted(kGap);
            ImGui::SameLine();
        }
    }
    for (std::size_t i = 0; i < N; ++i)
        bar.handleItem(i, Localize(entries[i].tooltip), entries[i].shortcut);
}

// Both bars ask this, so their snapping buttons agree; without preferences snapping counts as on.
bool SnappingOn() {
    const Preference* preference = GlobalContext::Instance().GetPreference();
    return preference == nullptr || preference->snapping;
}

} // namespace

// ---- Layout --------------------------------------------------------------------------------

const char* LayerTypeIcon(int type) {
    // Glyphs of the built-in icon font: layers, link, shapes, label, route, arrow, text.
    static constexpr const char* kIcons[8] = {"",
                                              kIconLayers,
                                              kIconLinkLayer,
                                              kIconShapeLayer,
                                              kIconLabelLayer,
                                              kIconRouteLayer,
                                              kIconArrowLayer,
                                              kIconTextLayer};
    // Slot 0 is a filler that lets the type numbers 1 to 7 index the table directly; other numbers
    // give an empty string.
    return type >= 1 && type <= 7 ? kIcons[type] : "";
}

// Null until the first RenderMainLayout is nearly done. After that the same array is overwritten
// on each call, so a kept pointer shows the newest areas, not those of the frame it was taken in.
const DockLayout::Area* LastDockAreas() { return gAreasSet ? gAreas : nullptr; }

void GetDockSpaceRect(float& minX, float& minY, float& maxX, float& maxY) {
    minX = gDockRect[0];
    minY = gDockRect[1];
    maxX = gDockRect[2];
    maxY = gDockRect[3];
}

// Offers the panes of the left, right and down regions, in that order, to each enabled expansion.
// Groups added during the offer are not offered themselves, since the list is complete before the
// first call.
void OfferDockPanesToExpansions(DockLayout& layout) {
    // Taken first: an expansion may add groups of its own while it is offered a pane.
    std::vector<unsigned> panes;
    for (int region : {DockLeft, DockRight, DockDown}) {
        for (const DockGroup& group : layout.groups[region]) {
            panes.insert(panes.end(), group.windows.begin(), group.windows.end());
        }
    }
    for (unsigned pane : panes) {
        for (ExpansionBase* expansion : ExpansionRegistry::Instance().Expansions()) {
            if (expansion != nullptr && expansion->isEnabled()) expansion->dockWindows(pane);
        }
    }
}

// Must run inside an ImGui frame. The bars are drawn while gAreas still holds the previous call's
// areas, as these are replaced only at the end; gDockRect is already new when the tool bar draws.
void RenderMainLayout() {
    DockLayoutValues& values = DockLayout::Get().values;
    DockLayout& dock = DockLayout::Get();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float W = display.x;
    const float H = display.y;

    // The panes are offered to the expansions only after the build, because the groups they come
    // from are filled by then.
    if (!values.layoutInitialized) {
        dock.buildInitialLayout();
        values.dockIds[0] = dock.rootId;
        values.layoutInitialized = true;
        // Cleared again at the end of this call, so code run from the bars below can tell a
        // building frame from a later one.
        values.layoutJustBuilt = true;
        OfferDockPanesToExpansions(dock);
    }
    const ImVec4 menuBackground = ImGui::GetStyleColorVec4(ImGuiCol_MenuBarBg);

    // Menu bar.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(W, values.menuBarHeight));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, menuBackground);
    if (ImGui::Begin("##window.bar.menu", nullptr, kBarFlags | ImGuiWindowFlags_MenuBar)) {
        const int pushed = ImGuiEx::PushFramePaddingForHeight(values.menuBarHeight);
        if (ImGui::BeginMenuBar()) {
            GetShellHooks().renderMenuBar();
            ImGui::EndMenuBar();
        }
        ImGui::PopStyleVar(pushed);
    }
    // ImGui wants an End for each Begin, even one that returned false, so it stands outside the
    // condition. The same holds for the other two bars.
    ImGui::End();
    ImGui::PopStyleColor();

    // Status bar.
    ImGui::SetNextWindowPos(ImVec2(0, H - values.statusBarHeight));
    ImGui::SetNextWindowSize(ImVec2(W, values.statusBarHeight));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, menuBackground);
    // The flat style is popped right after Begin, so it shapes the window itself and not the
    // widgets that RenderStatusBar draws in it.
    int flat = ImGuiEx::PushFlatWindowStyle();
    const bool statusOpen = ImGui::Begin("##window.bar.status", nullptr, kBarFlags);
    ImGui::PopStyleVar(flat);
    if (statusOpen) RenderStatusBar();
    ImGui::End();
    ImGui::PopStyleColor();

    // The regions around the scene: as the author sized them, an empty one giving its room to
    // the scene (a panel dragged over where it was docks there).
    const MainDockSplit defaults = ComputeMainDockSplit(
            W, H, values.leftWidth, values.rightWidth, values.downHeight, values.maxLeftWidth,
            values.maxRightWidth, values.maxDownHeight, values.toolBarHeight, values.menuBarHeight,
            values.statusBarHeight);
    const float top = values.menuBarHeight;
    // The height between the two bars: a display of 800 with bars of 24 and 26 leaves 750.
    const float inner = H - values.menuBarHeight - values.statusBarHeight;
    // Called before the sizes and the panel checks are read, so whatever it changes already counts
    // in this frame.
    dock.settle();
    const float dragged[3] = {dock.regionSize(DockLeft), dock.regionSize(DockRight),
                              dock.regionSize(DockDown)};
    const bool holds[3] = {dock.regionHasPanels(DockLeft), dock.regionHasPanels(DockRight),
                           dock.regionHasPanels(DockDown)};
    constexpr bool kAll[3] = {true, true, true};
    // Sized twice: "full" pretends that each region holds panels, "split" uses what they really
    // hold. With W = 1200, a left default of 300 and no panel on either side, split.left is 0 and
    // the scene starts at the edge, while full.left is 300 and gives the size the region would
    // open with.
    const MainDockSplit full = FitMainDockRegions(defaults, W, inner, dragged, kAll, kMinScene);
    const MainDockSplit split = FitMainDockRegions(defaults, W, inner, dragged, holds, kMinScene);
    const float middle = W - split.left - split.right;
    DockLayout::Area areas[DockRegionCount];
    areas[DockRoot] = {0, top, W, inner, false, {}};
    // The nested rectangle comes from "full", so an empty region, itself of width 0, still has an
    // extent where a dragged panel can dock.
    areas[DockLeft] = {0, top, split.left, inner, false, {0, top, full.left, inner}};
    areas[DockRight] = {W - split.right, top,   split.right,
                        inner,           false, {W - full.right, top, full.right, inner}};
    // Only the height of the nested rectangle comes from "full"; its position across and its width
    // follow the side regions as they are drawn now.
    areas[DockDown] = {split.left, top + inner - split.down,
                       middle,     split.down,
                       true,       {split.left, top + inner - full.down, middle, full.down}};
    areas[DockUp] = {split.left, top, middle, split.up, true, {}};
    // What the others leave: an inner height of 750 with 200 below and a tool bar of 40 gives the
    // scene 510.
    areas[DockCenter] = {split.left, top + split.up, middle, inner - split.down - split.up, false,
                         {}};
    gDockRect[0] = areas[DockCenter].x;
    gDockRect[1] = areas[DockCenter].y;
    gDockRect[2] = areas[DockCenter].x + areas[DockCenter].w;
    gDockRect[3] = areas[DockCenter].y + areas[DockCenter].h;

    // Tool bar.
    ImGui::SetNextWindowPos(ImVec2(areas[DockUp].x, areas[DockUp].y));
    ImGui::SetNextWindowSize(ImVec2(areas[DockUp].w, areas[DockUp].h));
    flat = ImGuiEx::PushFlatWindowStyle();
    // Gives child windows inside the tool bar the window's own background; popped only after End,
    // so it holds while RenderToolBar runs.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::GetStyleColorVec4(ImGuiCol_WindowBg));
    // Pane -1 selects the region's own name. The name lies in a shared buffer, so Begin has to
    // read it before the next naming call.
    const bool toolOpen = ImGui::Begin(DockLayoutWindowName(DockUp, -1, 0), nullptr,
                                       kAreaFlags | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar(flat);
    if (toolOpen) RenderToolBar();
    ImGui::End();
    ImGui::PopStyleColor();

    // The panels of the left, right and down regions are drawn by the window migrator.
    for (int i = 0; i < DockRegionCount; ++i) gAreas[i] = areas[i];
    gAreasSet = true;
    values.layoutJustBuilt = false;
}

// Draws three groups through one bar: view layouts, interaction modes and toggles. Results are
// looked up by position, so they are cleared between groups to let each table count from 0 again.
void RenderToolBar() {
    GlobalContext& global = GlobalContext::Instance();
    DockLayoutValues& values = DockLayout::Get().values;
    ShellHooks& hooks = GetShellHooks();
    static ButtonBar bar("bar.tool");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    bar.setHeight(values.toolBarHeight);
    bar.clear();

    struct LayoutButton {
        const char* icon;
        int mode;
        const char* tooltip;
        const char* shortcut;
    };
    static constexpr LayoutButton kLayouts[] = {
            {kIconOneViewPerspective, 0, "1-View Layout (Persp)", "MOD+1"},
            {kIconOneViewTop, 1, "1-View Layout (Top)", "MOD+2"},
            {kIconDivideVertically, 2, "2-View Layout (Persp/Top)", "MOD+3"},
            {kIconThreeViews, 5, "3-View Layout (Persp/Top/Front)", "MOD+4"},
            {kIconDivideIntoQuarters, 6, "4-View Layout (Persp/Top/Front/Right)", "MOD+5"},
    };
    // Without a stored value the first button is selected; a stored mode that is not in the table,
    // such as 3, highlights none.
    const int layoutMode = global.GetInt(GlobalOption::ScreenLayoutMode, 0);
    for (const LayoutButton& button : kLayouts)
        bar.queue({button.icon, layoutMode == button.mode, true, true});
    bar.render();
    for (std::size_t i = 0; i < std::size(kLayouts); ++i) {
        // The table position finds the button, but the mode is what gets stored: the fifth button
        // has index 4 and sets 6. These buttons write the option directly, while those of
        // RenderButtonRuns act through their shortcuts.
        if (bar.pollItem(i, Localize(kLayouts[i].tooltip), kLayouts[i].shortcut)) {
            global.SetInt(GlobalOption::ScreenLayoutMode, kLayouts[i].mode);
        }
    }
    ImGui::SameLine();
    ImGui::TextUnformatted(kGap);
    ImGui::SameLine();
    bar.clearResults();

    struct ModeButton {
        int mode;
        const char* icon;
        const char* tooltip;
        const char* shortcut;
        int run;
    };
    // The run numbers make four groups of seven, one, one and two buttons, with a gap between
    // groups.
    static constexpr ModeButton kModes[] = {
            {InteractionMode::Navigation, kIconNavigation, "Navigation Mode", "A", 1},
            {InteractionMode::Link, kIconLink, "Link Mode", "C", 1},
            {InteractionMode::ShapeDrawing, kIconShapeDrawing, "Shape Drawing Mode", "P", 1},
            {InteractionMode::RectangleDrawing, kIconRectangle, "Rectangle Drawing Mode", "M", 1},
            {InteractionMode::EllipseDrawing, kIconEllipse, "Ellipse Drawing Mode", "O", 1},
            {InteractionMode::ShapeStamping, kIconShapeStamping, "Shape Stamping Mode", "U", 1},
            {InteractionMode::ShapeEditing, kIconShape, "Shape Editing Mode", "V", 1},
            {InteractionMode::POIStamping, kIconPOIStamping, "POI Stamping Mode", "T", 2},
            {InteractionMode::GraphDrawing, kIconRoute, "Graph Drawing Mode", "N", 3},
            {InteractionMode::ObjectLabeling, kIconLabeling, "Object Labeling Mode", "L", 4},
            {InteractionMode::Measure, kIconMeasure, "Measure Mode", "G", 4},
    };
    const int current = global.CurrentMode();
    RenderButtonRuns(bar, kModes, [&](const ModeButton& b) {
        // The hook is asked on each call, so a change in which modes are allowed shows without
        // further upkeep.
        return ButtonBar::Button{b.icon, current == b.mode, true, hooks.isModeAllowed(b.mode)};
    });
    ImGui::SameLine();
    ImGui::TextUnformatted(kGap);
    ImGui::SameLine();
    // Expansions draw here, between modes and toggles, while the zero item spacing pushed above
    // still applies.
    ForEachEnabledExpansion(
            [&values](ExpansionBase& expansion) { expansion.renderToolBar(values.toolBarHeight); });

    bar.clear();
    struct ToggleButton {
        const char* icon;
        bool selected;
        const char* tooltip;
        const char* shortcut;
        int run;
    };
    // Built on each call, unlike the constant tables above, because "selected" is a snapshot of
    // the current flags. A click does not write to it; the shortcut does the change, and the next
    // build picks it up.
    const ToggleButton toggles[] = {
            {kIconLayer, !global.GetFlag(GlobalFlag::LayerLock, false),
             "Layer-Locked Selection Toggle", "\\", 1},
            {kIconLock, global.GetFlag(GlobalFlag::StageLock, false),
             "Stage-Locked Rendering Toggle", "`", 1},
            {kIconAutoFocus, global.GetFlag(GlobalFlag::AutoFocus, false), "Auto-Focusing Toggle",
             ";", 1},
            {kIconMeasure, global.GetFlag(GlobalFlag::MeasureHelper, false),
             "Measuring Helper Toggle", "'", 2},
            {kIconOriginate, SnappingOn(), "Snapping On or Off", "F3", 2},
            {kIconCoordinateSystem, global.IsTilemapVisible(), "Tilemap Toggle", "/", 3},
    };
    ImGui::SameLine();
    RenderButtonRuns(bar, toggles, [](const ToggleButton& b) {
        return ButtonBar::Button{b.icon, b.selected, true, true};
    });
    ImGui::PopStyleVar(2);
}

// Draws the readout on the left and eight buttons at the right edge: the seven layer types, then
// snapping. The visibility, tooltip and shortcut tables share one order, in which layer type t
// stands at index t - 1.
void RenderStatusBar() {
    GlobalContext& global = GlobalContext::Instance();
    DockLayoutValues& values = DockLayout::Get().values;
    static ButtonBar bar("bar.status");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    bar.setHeight(values.statusBarHeight);
    bar.clear();
    // Set only around this bar's queueing and rendering, and put back after the render.
    bar.dimUnselected = true;
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(0, 0, 0, 0));
    const Preference* preference = global.GetPreference();
    // Without preferences each layer type counts as visible.
    const bool visible[7] = {
            preference == nullptr || preference->objectLayersVisible,
            preference == nullptr || preference->referenceLayersVisible,
            preference == nullptr || preference->shapeLayersVisible,
            preference == nullptr || preference->symbolLayersVisible,
            preference == nullptr || preference->routeLayersVisible,
            preference == nullptr || preference->arrowLayersVisible,
            preference == nullptr || preference->labelingLayersVisible,
    };
    for (int type = 1; type <= 7; ++type)
        bar.queue({LayerTypeIcon(type), visible[type - 1], true, true});
    // The snapping switch after the layer types.
    bar.queue({kIconOriginate, SnappingOn(), true, true});
    const ImGuiStyle& style = ImGui::GetStyle();
    // The x position of the first button. A window 1200 wide with a padding of 8 and buttons of 30
    // gives 1200 - (8 + 2 + 240) = 950. The factor 8 has to match the number of buttons queued
    // above.
    const float buttons =
            ImGui::GetWindowWidth() - (style.WindowPadding.x + 2.0f + 8.0f * bar.buttonWidth);
    // The pointer's ground position and the measures, left of the buttons.
    const float left = ImGui::GetCursorPosX() + style.ItemSpacing.x + style.FramePadding.x;
    ImGui::SetCursorPosX(left);
    // The readout gets the room up to the buttons less one font size, which keeps the two apart:
    // 950 - 20 - 16 = 914 for a left edge of 20 and a font of 16.
    StatusBarReadout::Instance().render(buttons - left - ImGui::GetFontSize());
    ImGui::SameLine(buttons);
    bar.render();
    ImGui::PopStyleColor(2);
    bar.dimUnselected = false;
    static constexpr const char* kTooltips[7] = {
            "Toggle Object Layers",  "Toggle Reference Layers", "Toggle Shape Layers",
            "Toggle Symbol Layers",  "Toggle Route Layers",     "Toggle Street View Layers",
            "Toggle Labeling Layers"};
    static constexpr const char* kShortcuts[7] = {"1", "2", "3", "4", "5", "6", "7"};
    for (std::size_t i = 0; i < 7; ++i) bar.handleItem(i, Localize(kTooltips[i]), kShortcuts[i]);
    // The snapping button was queued eighth, after the layer types, hence index 7.
    bar.handleItem(7, Localize("Snapping On or Off"), "F3");
    ImGui::PopStyleVar(2);
    // Unlike in the tool bar, the expansions draw after the style is popped, so they get the
    // normal item spacing.
    ForEachEnabledExpansion(&ExpansionBase::renderStatusBar);
}

// The editor frame calls this beside the update and sign-in forms as well as in the full editor,
// so it must not rely on a project or a finished layout.
void RenderModalLayer() {
    RenderConfirmBoxes();
    RenderNotifications();
    // While a file dialog is pending, the display is darkened to about three quarters (192 of
    // 255). The foreground list lies above the ImGui windows, so the boxes and notifications drawn
    // before are darkened too.
    if (NFD::FileBrowser::Get().pending()) {
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), display,
                                                      IM_COL32(0, 0, 0, 192));
    }
}

} // namespace Tarn::Studio::IntegrationUI
