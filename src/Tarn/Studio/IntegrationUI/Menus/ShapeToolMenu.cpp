/*
 * Draws the shape part of the scene menu and starts the edit whose entry was clicked.
 * RenderShapeToolMenu reads the stage, layer and selection from the project once per call, and
 * three constant tables supply the entries for boolean operations, alignment and division. Most
 * edits go to the shape operations together with the selection and, where new shapes arise, a
 * target holding the current layer. Flip instead pushes a transform command through FlipSelection,
 * and the buffer entry opens a dialog that receives the target. Layer submenus are filled by
 * LayerEntries and enabled by HasLayerAccepting, which apply the same filter.
 */
#include "Tarn/Studio/IntegrationUI/Menus/ShapeToolMenu.h"

#include <vector>

#include <imgui.h>

#include <math/mat4.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanObjectTransformMultiple.h"
#include "Tarn/Studio/IntegrationUI/Command/LayerLists.h"
#include "Tarn/Studio/IntegrationUI/Command/POILinkOperations.h"
#include "Tarn/Studio/IntegrationUI/Command/ShapeEditOperations.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorBufferOp.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/MenuLabel.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// Collects the selected objects that are items, in selection order. Null entries and objects of
// other kinds are left out, so the result can be shorter than the selection, or empty.
std::vector<Item*> SelectedItems(const Selection& selection) {
    std::vector<Item*> items;
    for (Identifiable* object : selection.selectedList) {
        if (Item* item = object != nullptr ? object->asItem() : nullptr) items.push_back(item);
    }
    return items;
}

struct OverlayEntry {
    const char* icon;
    const char* text;
    const char* key;
    const char* history;
    ShapeOverlay overlay;
};

// One row per boolean entry. The overlay, history text and icon of the clicked row are handed to
// OverlayShapes, so a new operation needs a ShapeOverlay value and a row here, with no change to
// the drawing loop.
constexpr OverlayEntry kOverlays[] = {
        {kIconUnion, "Union", "bool.op.union", "Shape - Union", ShapeOverlay::Union},
        {kIconIntersection, "Intersection", "bool.op.intersection", "Shape - Intersection",
         ShapeOverlay::Intersection},
        {kIconDifference, "Difference", "bool.op.difference", "Shape - Difference",
         ShapeOverlay::Difference},
        {kIconSymmetricDifference, "Symmetric Difference", "bool.op.symmetric.difference",
         "Shape - Symmetric Difference", ShapeOverlay::SymmetricDifference},
};

// The side runs -1, 0, 1 from left to right on axis 0 and from top to bottom on axis 2, so Left is
// (-1, 0) and Bottom is (1, 2). Both numbers go unchanged to AlignShapes.
struct AlignEntry {
    const char* icon;
    const char* text;
    const char* key;
    const char* history;
    int side;
    int axis;
};

constexpr AlignEntry kAlignments[] = {
        {kIconAlignLeft, "Left", "align.left", "Shape - Align Left", -1, 0},
        {kIconAlignCenter, "Center", "align.center", "Shape - Align Center", 0, 0},
        {kIconAlignRight, "Right", "align.right", "Shape - Align Right", 1, 0},
        {kIconAlignTop, "Top", "align.top", "Shape - Align Top", -1, 2},
        {kIconAlignMiddle, "Middle", "align.middle", "Shape - Align Middle", 0, 2},
        {kIconAlignBottom, "Bottom", "align.bottom", "Shape - Align Bottom", 1, 2},
};

// The cut is given as a grid: 2 columns by 1 row for the horizontal entry, 1 by 2 for the vertical
// one, and 2 by 2, four cells, for quarters.
struct DivisionEntry {
    const char* icon;
    const char* text;
    const char* key;
    int columns;
    int rows;
};

constexpr DivisionEntry kDivisions[] = {
        {kIconDivideHorizontally, "Divide Horizontally", "division.op.horizontal", 2, 1},
        {kIconDivideVertically, "Divide Vertically", "division.op.vertical", 1, 2},
        {kIconDivideIntoQuarters, "Divide Into Quarters", "division.op.quarters", 2, 2},
};

// One entry per layer of the stage that accepts the kind (but `except`); the chosen layer or null.
Layer* LayerEntries(Stage* stage, int kind, const Layer* except) {
    // The loop goes on after a click so that the remaining entries are still drawn in that frame.
    // The caller acts on the returned layer once the list is complete; null means nothing was
    // clicked.
    Layer* chosen = nullptr;
    for (Layer* layer : CollectLayersAcceptingKind(stage, kind)) {
        if (layer == except) continue;
        if (ImGui::MenuItem(ObjectMenuLabel(kIconLayer, layer->displayName(), layer->GetId()))) {
            chosen = layer;
        }
    }
    return chosen;
}

// Must filter as LayerEntries does, since it decides whether the submenu around those entries is
// enabled: a stage whose only accepting layer is the excluded one gives false. With a null except
// no layer is excluded.
bool HasLayerAccepting(Stage* stage, int kind, const Layer* except) {
    for (Layer* layer : CollectLayersAcceptingKind(stage, kind)) {
        if (layer != except) return true;
    }
    return false;
}

} // namespace

void FlipSelection(Project* project, double x, double z) {
    if (project == nullptr) return;
    const std::vector<Item*> items = SelectedItems(project->selection);
    // Without this return a selection holding no items would still push a command.
    if (items.empty()) return;
    // A diagonal matrix: the factors -1 and 1 turn an offset of (2, 0, 3) from the pivot into (-2,
    // 0, 3), and 1 and -1 turn it into (2, 0, -3). The up axis keeps its factor 1.
    const filament::math::mat4 mirror(filament::math::double4(x, 1.0, z, 1.0));
    CommandManager::Get().Push<CommandPlanObjectTransformMultiple>(
            CommandAction::Redo, items.data(), items.size(), mirror, kPivotOwnPosition);
}

// Runs anew for each frame the menu is drawn: a MenuItem call both draws its entry and reports the
// click, so the code under it runs only in the frame of the click. EndMenuFramed is called only
// when its BeginMenu returned true.
void RenderShapeToolMenu(Project* project) {
    if (project == nullptr) return;
    Selection& selection = project->selection;
    Stage* stage = selection.currentStage;
    Layer* current = selection.currentLayer;
    ShapeOperationTarget target;
    target.layer = current;
    // A copy, so the operations below work on a list that stays as it was even if the selection
    // changes while they run.
    const std::vector<Identifiable*> selected = selection.selectedList;

    if (ImGuiEx::BeginMenu(MenuLabel(kIconUnion, "Boolean Operation", "bool.op"))) {
        for (const OverlayEntry& entry : kOverlays) {
            if (ImGui::MenuItem(MenuLabel(entry.icon, entry.text, entry.key))) {
                // Gathered on the click rather than up front, as the menu is redrawn each frame.
                const std::vector<Item*> items = SelectedItems(selection);
                OverlayShapes(target, entry.overlay, entry.history, entry.icon, items, false);
            }
        }
        ImGuiEx::EndMenuFramed();
    }
    if (ImGuiEx::BeginMenu(MenuLabel(kIconAlignCenter, "Align", "align"))) {
        for (const AlignEntry& entry : kAlignments) {
            if (ImGui::MenuItem(MenuLabel(entry.icon, entry.text, entry.key))) {
                AlignShapes(entry.history, entry.icon, selected, entry.side, entry.axis);
            }
        }
        ImGuiEx::EndMenuFramed();
    }
    if (ImGuiEx::BeginMenu(
                MenuLabel(kIconDivideIntoQuarters, "Division Operation", "division.op"))) {
        for (const DivisionEntry& entry : kDivisions) {
            if (ImGui::MenuItem(MenuLabel(entry.icon, entry.text, entry.key))) {
                DivideShape(target, selected, entry.columns, entry.rows);
            }
        }
        ImGuiEx::EndMenuFramed();
    }
    if (ImGui::MenuItem(MenuLabel(kIconBuffer, "Buffer Operation", "buffer.op"))) {
        auto* box = OpenConfirmBox<ConfirmBoxDelegatorBufferOp>(0, nullptr, target);
        if (box != nullptr) box->target = target; // an earlier box keeps its instance: aim it here
    }
    if (ImGui::MenuItem(MenuLabel(kIconCascade, "Cascade", "cascade"))) {
        CascadeShapes(target, selected);
    }
    if (ImGuiEx::BeginMenu(MenuLabel(kIconFlip, "Flip", "flip"))) {
        if (ImGui::MenuItem(MenuLabel(nullptr, "Flip Vertically", "flip.vertical")))
            FlipSelection(project, 1.0, -1.0);
        if (ImGui::MenuItem(MenuLabel(nullptr, "Flip Horizontally", "flip.horizontal"))) {
            FlipSelection(project, -1.0, 1.0);
        }
        ImGuiEx::EndMenuFramed();
    }
    if (ImGui::MenuItem(MenuLabel(kIconOriginate, "Originate", "originate"))) {
        OriginateShapes("Shape - Originate", kIconOriginate, selected);
    }
    if (ImGuiEx::BeginMenu(MenuLabel(kIconPOI, "POI", "poi"))) {
        if (ImGuiEx::BeginMenu(
                    MenuLabel(nullptr, "Generate And Link To..", "poi.generate.and.link.to"),
                    HasLayerAccepting(stage, kItemTypePOI, nullptr))) {
            // No layer is excluded here, so the current layer is offered too if it accepts POIs.
            if (Layer* layer = LayerEntries(stage, kItemTypePOI, nullptr))
                GenerateAndLinkShapes(selected, layer);
            ImGuiEx::EndMenuFramed();
        }
        ImGuiEx::EndMenuFramed();
    }
    // The current layer is excluded from both the test and the entries; if no other layer accepts
    // geometry, the submenu is disabled.
    if (ImGuiEx::BeginMenu(MenuLabel(kIconExport, "Move To..", "move.to"),
                           HasLayerAccepting(stage, kItemTypeGeometry, current))) {
        if (Layer* layer = LayerEntries(stage, kItemTypeGeometry, current))
            MoveItems(selected, layer);
        ImGuiEx::EndMenuFramed();
    }
}

} // namespace Tarn::Studio::IntegrationUI
