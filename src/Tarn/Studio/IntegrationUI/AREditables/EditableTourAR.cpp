/*
 * Draws the inspector of a tour and stores each choice directly in it. The stage list is narrowed
 * by OffersStage and the range list by whether a shape contains the tour's reference point. A new
 * stage or range also requests a visit of the tour, while the preview image is handled by its
 * combo alone.
 */
#include "Tarn/Studio/IntegrationUI/AREditables/EditableTourAR.h"

#include <string>

#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/IntegrationUI/AREditables/ARItemEditableParts.h"
#include "Tarn/Studio/IntegrationUI/ARModel/TourAR.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

// A tour without a layer or stage of its own is offered nothing, and `own` is tested before its
// group is read. Usage 3 has bit 0 set and is refused, whereas 2 passes that test.
bool EditableTourAR::OffersStage(const TourAR& tour, const Stage* stage) {
    const Layer* layer = tour.layer();
    const Stage* own = layer != nullptr ? layer->stage : nullptr;
    return stage != nullptr && stage != own && (stage->usage & 1u) == 0 && own != nullptr &&
           stage->stageGroup == own->stageGroup;
}

void EditableTourAR::render(TypeBase* object, bool) {
    auto* tour = dynamic_cast<TourAR*>(object);
    if (tour == nullptr) return;
    target = tour;
    EditableScope scope(tour);
    if (!CollapsingHeaderLocalized("TourAR", true)) return;

    const std::string stageLabel = std::string(Localize("Stage")) + "###combo.stage";
    Stage* chosen = nullptr;
    const ObjectFilter stageFilter = [tour](const Identifiable*, const Identifiable* candidate) {
        return OffersStage(*tour, candidate != nullptr ? candidate->asStage() : nullptr);
    };
    auto* current = tour->stage.isValid() ? tour->stage.item->asStage() : nullptr;
    // Picking the current stage again stores nothing and requests no visit.
    if (StageCombo(stageLabel.c_str(), current, &chosen, stageFilter, "-") && chosen != current) {
        tour->stage.Set(chosen);
        tour->RequestVisit();
    }

    AssetReferenceCombo(Localize("Preview"), tour->preview, kAssetTexture);

    // Read once and copied into the filter, which runs per candidate. Without a reference point no
    // shape is offered.
    const auto point = tour->referencePoint();
    const std::string rangeLabel = std::string(Localize("Custom Range")) + "###combo.custom.range";
    const ObjectFilter rangeFilter = [point](const Identifiable*, const Identifiable* candidate) {
        const GeometryItem* shape = candidate != nullptr ? candidate->asGeometryItem() : nullptr;
        return point.has_value() && shape != nullptr && shape->GetPlanShape() != nullptr &&
               shape->GetPlanShape()->contains(*point, 0);
    };
    Identifiable* range = nullptr;
    Identifiable* currentRange = tour->customRange.isValid() ? tour->customRange.item : nullptr;
    if (ItemCombo(typeid(GeometryItem), rangeLabel.c_str(), currentRange, &range, rangeFilter, "-",
                  true) &&
        range != currentRange) {
        // A null pick is passed on as null and clears the range.
        tour->customRange.Set(range != nullptr ? range->asItem() : nullptr);
        tour->RequestVisit();
    }
}

} // namespace Tarn::Studio::IntegrationUI
