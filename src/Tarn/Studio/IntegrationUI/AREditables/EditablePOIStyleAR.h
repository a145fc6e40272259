#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class POIStyleAR;

/**
 * The inspector of the POI style: the atlas and sign-model pickers ("(use default)" when
 * empty), and a preview table of the atlas's icons (each cut from the atlas's map-icon page)
 * with their names and codes. The atlas is loaded when first shown and again when its
 * reference changes; an unset or unusable atlas shows the engine's default atlas.
 */
class EditablePOIStyleAR final : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    /// Loads the style's atlas for the preview when it has none or its reference changed.
    static void RefreshLoadedAtlas(POIStyleAR& style);

    POIStyleAR* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
