/*
 * Holds the one store of the process and passes picker calls on, so callers need not test for a
 * missing editor.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/StateMachineStore.h"

namespace Tarn::Studio::IntegrationUI {

StateMachineStore& GetStateMachineStore() {
    static StateMachineStore store;
    return store;
}

bool PickStateMachine(const char* label, UUID& fsm) {
    const StateMachineStore& store = GetStateMachineStore();
    return store.pick ? store.pick(label, fsm) : false;
}

} // namespace Tarn::Studio::IntegrationUI
