#include "Tarn/Studio/IntegrationUI/App/ShellHooks.h"

#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"

namespace Tarn::Studio::IntegrationUI {

ShellHooks& GetShellHooks() {
    static ShellHooks hooks;
    return hooks;
}

void ForEachEnabledExpansion(void (ExpansionBase::*hook)()) {
    for (ExpansionBase* expansion : ExpansionRegistry::Instance().Expansions()) {
        if (expansion != nullptr && expansion->isEnabled()) (expansion->*hook)();
    }
}

} // namespace Tarn::Studio::IntegrationUI
