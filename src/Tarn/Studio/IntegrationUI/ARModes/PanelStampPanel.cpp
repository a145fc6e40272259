/*
 * Tells the user where a click will place an info panel. The layer is asked from the stamping
 * handler on each draw, by the same function that the handler uses for placing, so the name shown
 * and the layer used agree.
 */
#include "Tarn/Studio/IntegrationUI/ARModes/PanelStampPanel.h"

#include <imgui.h>

#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/ARModes/PanelStampingModeInteractionHandler.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

namespace Tarn::Studio::IntegrationUI {

void RenderPanelStampPanel() {
    if (!CollapsingHeaderLocalized("Mode - Stamp Panel", true)) return;
    Layer* layer = PanelStampingModeInteractionHandler::TargetLayer();
    // Returning here keeps the code below from reading the name of a null layer.
    if (layer == nullptr) {
        ErrorTag(Localize("No layer of the current stage takes info panels"));
        ImGui::TextWrapped("%s", Localize("Add an Object or a General layer to the stage to "
                                          "place info panels on it."));
        return;
    }
    ReadOnlyField(Localize("Target Layer"), layer->displayName());
    ImGui::TextWrapped("%s", Localize("Click in the 3-D view to place an info panel there."));
}

} // namespace Tarn::Studio::IntegrationUI
