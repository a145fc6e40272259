/*
 * Draws the picker for the host's custom range and stores the choice in the appendix. The stored
 * reference stays untouched until ItemCombo reports a pick; it is then reassigned and the appendix
 * is asked for a visit.
 */
#include "Tarn/Studio/IntegrationUI/AREditables/EditableAppendixARCustomRange.h"

#include "Tarn/Studio/IntegrationUI/AREditables/AREditableRows.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARCustomRange.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

namespace Tarn::Studio::IntegrationUI {

void EditableAppendixARCustomRange::renderAppendix(AppendixARCustomRange& appendix) {
    if (!CollapsingHeaderLocalized("AR", true)) {
        return;
    }
    Identifiable* host = appendix.GetHost();
    // The candidate filter is built from the host, so without a locatable host the row is left out
    // altogether.
    if (host == nullptr || host->asLocatable() == nullptr) {
        return;
    }
    Identifiable* picked = appendix.customRange.target;
    if (ItemCombo(typeid(GeometryItem), KeyedLabel("Custom Range", "combo.custom.range").c_str(),
                  appendix.customRange.target, &picked, CustomRangeFilter(host), "-", true)) {
        // A null pick is passed on as null, which clears the range; any other is narrowed to a
        // geometry item first.
        appendix.customRange.Assign(picked != nullptr ? picked->asGeometryItem() : nullptr);
        appendix.RequestVisit(); // polls a set range from its next visit on
    }
}

} // namespace Tarn::Studio::IntegrationUI
