#include "Tarn/Studio/IntegrationUI/Command/PlanCommiter.h"

#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandModeChange.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeConfirmOrCancel.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"

namespace Tarn::Studio::IntegrationUI {

void PlanCommiter::clearShapeAndSetMode(Plan::Shape* shape, std::int32_t mode) {
    DocumentContext& context = DocumentContext::Instance();
    if (shape == nullptr || shape->data.vertices.empty()) {
        context.SetCurrentMode(mode);
        return;
    }
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch();
    QueueEdit<CommandPlanShapeConfirmOrCancel<1>>(true, shape);
    QueueEdit<CommandModeChange>(true, context.CurrentMode(), mode);
    manager.EndBatch();
}

} // namespace Tarn::Studio::IntegrationUI
