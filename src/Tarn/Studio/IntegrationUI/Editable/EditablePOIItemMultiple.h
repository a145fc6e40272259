#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Document/LocaleString.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableMultipleOf.h"

namespace Tarn::Studio::IntegrationUI {

class POIItem;

/**
 * The inspector of several POIs. The label inputs start empty: a locale typed into goes to
 * every selected POI (its other locales stay). A chosen visibility, display mode or category
 * goes to the POIs whose value differs; unlike the single-POI inspector a category brings no
 * defaults.
 */
class EditablePOIItemMultiple : public EditableMultipleOf<POIItem> {
public:
    void render(TypeBase* project, bool flag) override;

    LocaleString full;
    LocaleString display;
    int visibility = 0;  ///< 0: "*" (mixed); i + 1: table entry i
    int displayMode = 0; ///< 0: "*" (mixed); i + 1: table entry i
    std::int32_t category = 0;

protected:
    void resetShown() override;
};

} // namespace Tarn::Studio::IntegrationUI
