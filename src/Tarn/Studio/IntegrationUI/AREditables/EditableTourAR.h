#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class Stage;
class TourAR;

/**
 * The inspector of a tour: its target stage (another, non-tour stage of the same stage group),
 * its preview image (texture assets) and its custom range (a shape containing the tour's
 * reference point). Choices are stored in place, without history.
 */
class EditableTourAR final : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    /// Whether the tour may lead to the stage: not its own stage, not a tour stage (usage bit
    /// 0), and in the same stage group as its own stage.
    static bool OffersStage(const TourAR& tour, const Stage* stage);

    TourAR* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
