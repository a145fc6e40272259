/*
 * Keeps the one set of shell hooks, made on first use, and runs a call on the enabled expansions
 * in the registry's order.
 */
#include "Tarn/Studio/IntegrationUI/App/ShellHooks.h"

#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"

namespace Tarn::Studio::IntegrationUI {

ShellHooks& GetShellHooks() {
    static ShellHooks hooks;
    return hooks;
}

void ForEachEnabledExpansion(void (ExpansionBase::*hook)()) {
    // Wrapped in a lambda so that the other overload does the null and enabled checks for both.
    ForEachEnabledExpansion([hook](ExpansionBase& expansion) { (expansion.*hook)(); });
}

void ForEachEnabledExpansion(const std::function<void(ExpansionBase&)>& call) {
    for (ExpansionBase* expansion : ExpansionRegistry::Instance().Expansions()) {
        if (expansion != nullptr && expansion->isEnabled()) call(*expansion);
    }
}

} // namespace Tarn::Studio::IntegrationUI
