#pragma once

#include <array>
#include <cstdint>
#include <typeindex>
#include <vector>

#include <math/vec2.h>
#include <tsl/robin_map.h>

#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleString.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroupable.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * One floor, building or area: an ordered list of layers (owned by the project) placed at its
 * elevation, with a clip range for point clouds and street views and the last current object
 * per kind.
 */
class Stage : public StageGroupable {
public:
    /// Pending bits (update, the working layers).
    static constexpr std::uint32_t kPendingClipRange = 0x20;
    static constexpr std::uint32_t kPendingElevation = 0x40;
    static constexpr std::uint32_t kPendingLayerOrder = 0x100;
    /// The working layer of kCategoryShapes, kCategoryPOIs or kCategoryRouteGraph changed.
    static constexpr std::uint32_t kPendingShapesLayer = 0x200;
    static constexpr std::uint32_t kPendingPOIsLayer = 0x400;
    static constexpr std::uint32_t kPendingRouteGraphLayer = 0x800;

    Stage();

    TARN_DOCUMENT_TYPE(Stage)
    TARN_DOCUMENT_KIND(Stage)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "Stage"; }
    /// Own `kHidden`, else the parent group's `isHidden`.
    bool isHidden() const override;
    /// Creates the scene node when missing.
    void initialize() override;
    /**
     * Pending 0x100: renumbers the layers. 0x20 (clip range): the point clouds of the Reference
     * layers get pending 0x30 and the street views of the Arrow layers 0x20. 0x40 (elevation):
     * the stage node is raised to `elevation` and its Reference and Arrow layers lowered by it,
     * then the clip-range step. Each consumed bit records a content change.
     */
    void update() override;
    /// Sets every layer's index to its position in `layers` (0, 1, 2, ...). Whoever changes the
    /// list calls it at once, so that indices are right before the next update (a file written
    /// right after a load or a reorder needs them).
    void RenumberLayers();
    /// The label of the primary locale (tabs and line feeds shown as spaces for a multi-line
    /// label), else the name, else "#<id> (Stage)".
    const char* displayName() const override;
    /// The global flag "stage.lock" is set and this is not the current stage.
    bool isLocked() const override;
    /// Any layer can be focused.
    bool canFocus() const override;
    /// The mean centre of the layers that can be focused; zero when none.
    filament::math::double3 worldCenter() const override;
    filament::math::float3 worldCenterF() const override;

    // --- layer choice -------------------------------------------------------------------------
    // "Current" is the editor's current layer when it belongs to this stage; the filter is the
    // editor's kind filter (-1: none): a layer passes it when it accepts that kind.

    /// Plan categories of the working layers, and the directions of the working-layer cycle.
    static constexpr int kCategoryShapes = 1;
    static constexpr int kCategoryPOIs = 2;
    static constexpr int kCategoryRouteGraph = 3;
    static constexpr int kCycleBackward = 1;
    static constexpr int kCycleForward = 2;

    /// The current layer when it accepts (unfiltered); else the accepting layer that passes the
    /// filter and lies closest to the current layer (the first in order among equals); null
    /// when none.
    static Layer* FindLayerForAssetType(Stage* stage, std::int32_t type);
    static Layer* FindLayerForItemKind(Stage* stage, std::int32_t kind);
    /// The next (previous) layer after (before) the current one that passes the filter and
    /// accepts; with wrap the scan goes on from the other end and ends with the current layer.
    static Layer* NextLayerForAssetType(Stage* stage, std::int32_t type, bool wrap);
    static Layer* NextLayerForItemKind(Stage* stage, std::int32_t kind, bool wrap);
    static Layer* PreviousLayerForAssetType(Stage* stage, std::int32_t type, bool wrap);
    static Layer* PreviousLayerForItemKind(Stage* stage, std::int32_t kind, bool wrap);
    /// The choices above (next and previous with wrap) that also make the chosen layer the
    /// current layer; with `clearSelection` the selection is emptied first.
    static Layer* SelectLayerForAssetType(Stage* stage, std::int32_t type, bool clearSelection);
    static Layer* SelectLayerForItemKind(Stage* stage, std::int32_t kind, bool clearSelection);
    static Layer* SelectNextLayerForAssetType(Stage* stage, std::int32_t type, bool clearSelection);
    static Layer* SelectNextLayerForItemKind(Stage* stage, std::int32_t kind, bool clearSelection);
    static Layer* SelectPreviousLayerForAssetType(Stage* stage, std::int32_t type,
                                                  bool clearSelection);
    static Layer* SelectPreviousLayerForItemKind(Stage* stage, std::int32_t kind,
                                                 bool clearSelection);
    /// The layers that pass the filter and accept the type, in order, in a vector of the
    /// project's layer result ring.
    static std::vector<Layer*>& LayersAcceptingAssetType(Stage* stage, std::int32_t type);
    /// The same into `out`, which has room for every layer of the stage; `count` gets their
    /// number.
    static void LayersAcceptingAssetType(Stage* stage, std::int32_t type, Layer** out,
                                         std::size_t& count);
    /// The plan category of the editing context: shapes, POIs or route graph from the
    /// selection's kinds or the interaction mode; 0 for none.
    static int EditingCategory(const Project* project);
    /// The working layer of category 1, 2 or 3 (-1: the editing context's); null otherwise.
    static Layer* GetWorkingLayer(const Stage* stage, int category);
    /**
     * Moves the working layer of the category (-1: the editing context's) to the next
     * (kCycleForward, "[") or previous (kCycleBackward, "]") layer that takes the category's own
     * kind (geometry items, POIs, graph nodes), without wrap; the result, null included,
     * becomes the working layer and sets the stage's pending 0x200, 0x400 or 0x800.
     */
    static Layer* CycleWorkingLayer(Stage* stage, int category, int direction);
    /// The layer that becomes current with the stage: the remembered current layer, else the
    /// first Object layer, else the middle layer; null without layers.
    static Layer* PreferredLayer(const Stage* stage);

    LocaleString label;

    filament::math::float2 clipRangeY{-300.0f, 300.0f};
    float elevation = 0.0f;
    float height = 0.0f;
    std::vector<Layer*> layers;            // not owned
    std::array<Layer*, 3> workingLayers{}; // categories 1 shapes, 2 POIs, 3 route graph
    std::uint32_t usage = 0;
    tsl::robin_map<std::type_index, Identifiable*> currentByKind;

private:
    void ForwardClipRange();
    void ApplyElevation();
};

class StageTypeFactory final : public KindTypeFactory<StageTypeFactory, Stage> {
public:
    static constexpr const char* kName = "Stage";
};

} // namespace Tarn::Studio::IntegrationUI
