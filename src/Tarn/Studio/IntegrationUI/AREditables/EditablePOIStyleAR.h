#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn {
class Context;
namespace Carto {
class POIAtlas;
}
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

class POIStyleAR;

/**
 * The inspector of the POI style: the atlas and sign-model pickers ("(use default)" when
 * empty), and a preview table of the atlas's icons (each cut from the atlas's map-icon page)
 * with their names and codes. The atlas is loaded when first shown and again when its
 * reference changes; an unset or unusable atlas shows the default atlas handed in by the
 * registration (RegisterAREditables), or no preview without one.
 */
class EditablePOIStyleAR final : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    /// The default atlas of an engine context (the context owns it), or null.
    using DefaultAtlas = Carto::POIAtlas* (*)(Context* context);

    /// Loads the style's atlas for the preview when it has none or its reference changed.
    static void RefreshLoadedAtlas(POIStyleAR& style);
    /// The atlas shown for an unset or unusable one; null shows no preview.
    static void SetDefaultAtlas(DefaultAtlas defaultAtlas);

    POIStyleAR* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
