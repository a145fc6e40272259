#pragma once

#include <span>

#include "Tarn/Studio/IntegrationUI/Plan/PlanDisplaySettings.h"

namespace Tarn {
class Screen;
namespace Plan {
class Plan;
}
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

/**
 * Start-up of the plan view: the plan node of the document context's engine context with the
 * editor's delegator (reading the preference's settings from `settings`), renderer and state
 * handler, shown in the given screens (the first two views), under the main scene's root and
 * bound as the plan node of new projects. Null without an engine context.
 */
Plan::Plan* InitializePlanView(std::span<Screen* const> screens,
                               PlanDisplaySettings::Source settings);

/// Enter: asks the plan to finish the drawing in progress (drawing modes 1 to 5).
void RequestPlanConfirm();
/// Escape: asks the plan to cancel the drawing in progress (modes 1 to 6).
void RequestPlanCancel();

} // namespace Tarn::Studio::IntegrationUI
