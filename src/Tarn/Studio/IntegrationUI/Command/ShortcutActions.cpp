/*
 * Binds key names to document edits through a fixed table that callers read as a span.
 */
#include "Tarn/Studio/IntegrationUI/Command/ShortcutActions.h"

#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Command/LayerLists.h"

namespace Tarn::Studio::IntegrationUI {

std::span<const ShortcutAction> EditorShortcutActions() {
    // Static storage keeps the returned span valid after the call; the lambdas capture nothing, so
    // they convert to plain function pointers.
    static constexpr ShortcutAction kActions[] = {
            {"DELETE", [] { RemoveSelectedObjects(); }},
            {"BACKSPACE", [] { RemoveSelectedObjects(); }},
            {",", [] { SelectNextLayerInCurrentStage(); }},
            {".", [] { SelectPreviousLayerInCurrentStage(); }},
    };
    return kActions;
}

} // namespace Tarn::Studio::IntegrationUI
