/*
 * Decides which interaction modes can be entered and keeps the current project's selection in step
 * with the mode. A mode is mapped to an item kind, by the enabled expansions first and a built-in
 * table second; the kind tells whether the current stage can host the mode and what the selection
 * is set to create. Mode changes write the mode first and refresh the selection afterwards,
 * because the refresh reads the mode back from the document. The other functions flip or store
 * document flags and record a stage's plan-edit layers.
 */
#include "Tarn/Studio/IntegrationUI/EditorState/InteractionModes.h"

#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"

#include <algorithm>
#include <tsl/robin_map.h>

namespace Tarn::Studio::IntegrationUI {

namespace {

/// FNV-1a over the four bytes of the mode.
struct ModeHash {
    // The cast to unsigned makes the shifts bring in zeros for a negative mode too.
    std::size_t operator()(int mode) const noexcept {
        std::uint64_t hash = 0xcbf29ce484222325ULL;
        for (int i = 0; i < 4; ++i) {
            hash ^= (static_cast<std::uint32_t>(mode) >> (8 * i)) & 0xFFu;
            hash *= 0x100000001b3ULL;
        }
        return std::size_t(hash);
    }
};

// Built once, on the first call. A kind of -1 marks a mode that creates no item; a mode without a
// row ends up as 0 in ItemKind.
const tsl::robin_map<int, int, ModeHash>& BuiltInModeKinds() {
    static const tsl::robin_map<int, int, ModeHash> table = [] {
        tsl::robin_map<int, int, ModeHash> map;
        map.max_load_factor(0.5f);
        const std::pair<int, int> rows[] = {
                {InteractionMode::Navigation, -1},      {InteractionMode::ShapeDrawing, 5},
                {InteractionMode::RectangleDrawing, 5}, {InteractionMode::EllipseDrawing, 5},
                {InteractionMode::ShapeEditing, 5},     {InteractionMode::GraphDrawing, 7},
                {InteractionMode::ShapeStamping, 5},    {InteractionMode::POIStamping, 6},
                {InteractionMode::ObjectLabeling, 11},  {InteractionMode::Link, -1},
                {InteractionMode::Measure, -1}};
        for (auto [mode, kind] : rows) map.emplace(mode, kind);
        return map;
    }();
    return table;
}

void InvertFlag(std::string_view name) {
    DocumentContext& document = DocumentContext::Instance();
    document.SetFlag(name, !document.GetFlag(name, false));
}

void StoreFlag(std::string_view name, bool on) { DocumentContext::Instance().SetFlag(name, on); }

// Null while no project is open, so callers test it. The pointer goes into the project and must
// not outlive it.
Selection* CurrentSelection() {
    Project* project = DocumentContext::Instance().GetCurrentProject();
    return project != nullptr ? &project->selection : nullptr;
}

} // namespace

// The first enabled expansion that answers wins, even over a built-in row. The kind restarts at 0
// for each expansion, so nothing written by one that declined is carried on.
int InteractionModes::ItemKind(int mode) {
    for (ExpansionBase* expansion : ExpansionRegistry::Instance().Expansions()) {
        int kind = 0;
        if (expansion != nullptr && expansion->isEnabled() && expansion->modeItemKind(mode, kind))
            return kind;
    }
    const auto& table = BuiltInModeKinds();
    auto it = table.find(mode);
    return it != table.end() ? it->second : 0;
}

bool InteractionModes::IsAllowed(int mode) {
    const int kind = ItemKind(mode);
    // Tested before the stage, so navigation can be entered with no project open.
    if (kind == -1 || kind == 0) return true;
    Selection* selection = CurrentSelection();
    Stage* stage = selection != nullptr ? selection->currentStage : nullptr;
    if (stage == nullptr) return false;
    // One accepting layer anywhere in the stage is enough, not necessarily the current one:
    // POIStamping needs some layer that takes kind 6.
    return std::any_of(stage->layers.begin(), stage->layers.end(), [kind](const Layer* layer) {
        return layer != nullptr && Layer::AcceptsItemKind(layer, kind);
    });
}

void InteractionModes::Toggle(int mode) {
    if (!IsAllowed(mode)) return;
    int& current = DocumentContext::Instance().CurrentModeRef();
    current = current == mode ? InteractionMode::Navigation : mode;
    RefreshCurrentLayerForMode();
}

int InteractionModes::PlanEditCategory(Stage* stage) {
    const DocumentContext& document = DocumentContext::Instance();
    // The owner of the given stage goes before the current project, so the selection mask belongs
    // to the same project as the stage.
    const Project* project = stage != nullptr ? stage->GetOwner() : document.GetCurrentProject();
    const std::uint32_t mask = project != nullptr ? project->selection.kindMask : 0;
    const TypeRegistry& types = TypeRegistry::Instance();
    // True when the mask is exactly this type's bit: a mask of 6 fails against bit 2, as another
    // type is selected too. The zero tests keep an unknown type from matching an empty selection.
    auto only = [mask, &types](const char* name) {
        const std::uint32_t bit = types.TypeBitOf(name);
        return mask != 0 && bit != 0 && mask == bit;
    };
    const int mode = document.CurrentMode();
    // The order settles conflicts: with only POIs selected in ShapeDrawing mode the result is 1,
    // not 2.
    if (only("GeometryItem") || mode == InteractionMode::ShapeDrawing ||
        mode == InteractionMode::RectangleDrawing || mode == InteractionMode::EllipseDrawing ||
        mode == InteractionMode::ShapeEditing)
        return 1;
    if (only("POIItem") || mode == InteractionMode::POIStamping) return 2;
    if (only("GraphNodeItem") || mode == InteractionMode::GraphDrawing) return 3;
    return 0;
}

void RefreshCurrentLayerForMode() {
    Selection* selection = CurrentSelection();
    if (selection == nullptr) return;
    const int kind = InteractionModes::ItemKind(DocumentContext::Instance().CurrentMode());
    // Cleared first, so a mode that creates nothing leaves no kind from the mode before it.
    selection->kindFilter = -1;
    if (kind == -1) return;
    // A current layer that fits is kept, and the selected objects with it.
    if (selection->currentLayer != nullptr &&
        Layer::AcceptsItemKind(selection->currentLayer, kind)) {
        selection->kindFilter = kind;
        return;
    }
    // Without a stage there are no layers to search, so only the kind is remembered.
    if (selection->currentStage == nullptr) {
        selection->kindFilter = kind;
        return;
    }
    selection->SetModeKind(kind);
}

void LeaveMode() {
    DocumentContext::Instance().SetCurrentMode(InteractionMode::Navigation);
    RefreshCurrentLayerForMode();
}

void ToggleLinkMode() {
    int& mode = DocumentContext::Instance().CurrentModeRef();
    mode = mode == InteractionMode::Link ? InteractionMode::Navigation : InteractionMode::Link;
    RefreshCurrentLayerForMode();
}

void ToggleLayerLock() { InvertFlag(GlobalFlag::LayerLock); }
void ToggleStageLock() { InvertFlag(GlobalFlag::StageLock); }
void ToggleAutoFocus() { InvertFlag(GlobalFlag::AutoFocus); }
void ToggleMeasureHelper() { InvertFlag(GlobalFlag::MeasureHelper); }
void ToggleShapeAsLines() { InvertFlag(GlobalFlag::ShapeAsLines); }

void SetLayerLock(bool on) { StoreFlag(GlobalFlag::LayerLock, on); }
void SetStageLock(bool on) { StoreFlag(GlobalFlag::StageLock, on); }
void SetMeasureHelper(bool on) { StoreFlag(GlobalFlag::MeasureHelper, on); }
void SetShapeAsLines(bool on) { StoreFlag(GlobalFlag::ShapeAsLines, on); }

void SetPlanEditTarget(Stage* stage, Layer* layer, int category) {
    // A null layer is not refused: it is stored as the target like any other.
    if (stage == nullptr) return;
    if (category == -1) category = InteractionModes::PlanEditCategory(stage);
    static constexpr std::uint32_t kPendingBits[] = {
            Stage::kPendingShapesLayer, Stage::kPendingPOIsLayer, Stage::kPendingRouteGraphLayer};
    // Checked after -1 is resolved, since that can give 0. It also guards both array accesses:
    // category 2 writes workingLayers[1] and adds kPendingPOIsLayer, leaving the other pending
    // bits set.
    if (category < 1 || category > 3) return;
    stage->workingLayers[std::size_t(category - 1)] = layer;
    stage->pending |= kPendingBits[category - 1];
}

} // namespace Tarn::Studio::IntegrationUI
