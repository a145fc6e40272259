/*
 * Tracks one geometry item as the host's range and outlines it. update() polls the reference for
 * changes, while drawOverlay() hands the appendix itself to DrawViewOverlayInScene instead of
 * drawing a second highlight.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARCustomRange.h"

#include "Tarn/Studio/IntegrationUI/ARModel/AROverlay.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"

namespace Tarn::Studio::IntegrationUI {

AppendixARCustomRange::AppendixARCustomRange() { state |= kAlwaysDrawOverlay; }

TypeFactoryBase* AppendixARCustomRange::typeFactory() const {
    return AppendixARCustomRangeTypeFactory::Get();
}

void AppendixARCustomRange::update() { customRange.pollChanged(); }

void AppendixARCustomRange::drawViewOverlay(DrawList& canvas) {
    DrawCustomRangeHighlight(canvas, GetHost(), customRange);
}

void AppendixARCustomRange::drawOverlay(double, SceneVisitor& visitor) {
    DrawViewOverlayInScene(*this, visitor);
}

bool AppendixARCustomRange::isValid() const { return customRange.isValid(); }

bool AppendixARCustomRange::hasIssue() const {
    if (!isActive()) return true;
    const Identifiable* host = GetHost();
    // With no host, or a host that is not a POI, poi stays null, so an active appendix on a graph
    // node reports no issue even without a range.
    const POIItem* poi = host != nullptr ? host->asPOIItem() : nullptr;
    return poi != nullptr && poi->usage != 0 && !customRange.isValid();
}

} // namespace Tarn::Studio::IntegrationUI
