/*
 * Gives all callers one shared store, built on the first call.
 */
#include "Tarn/Studio/IntegrationUI/AR/StateMachineStore.h"

namespace Tarn::Studio::IntegrationUI {

StateMachineStore& GetStateMachineStore() {
    static StateMachineStore store;
    return store;
}

} // namespace Tarn::Studio::IntegrationUI
