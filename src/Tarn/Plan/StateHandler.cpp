/*
 * Ties a handler to its plan node and context.
 */
#include "Tarn/Plan/StateHandler.h"

#include "Tarn/Plan/Plan.h"

namespace Tarn::Plan {

StateHandler::StateHandler(Plan& node) : plan(&node), context(&node.getContext()) {}

// A pure virtual destructor still needs this body, which derived destructors call.
StateHandler::~StateHandler() = default;

} // namespace Tarn::Plan
