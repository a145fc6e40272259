#include "Tarn/Studio/IntegrationUI/ARModel/StateMachineStore.h"

namespace Tarn::Studio::IntegrationUI {

StateMachineStore& GetStateMachineStore() {
    static StateMachineStore store;
    return store;
}

} // namespace Tarn::Studio::IntegrationUI
