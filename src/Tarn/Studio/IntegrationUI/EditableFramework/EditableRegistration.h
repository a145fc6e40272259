#pragma once

#include <typeinfo>

#include "Tarn/Studio/IntegrationUI/Document/EditableRegistry.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * Registers one instance of Inspector for Kind in the registry of its role unless the kind has
 * one already (the first registration wins), and returns the registered instance. Instances are
 * created once and never destroyed.
 */
template <class Registry, class Kind, class Inspector> auto* RegisterForKind() {
    Registry& registry = Registry::Instance();
    auto* found = registry.Find(typeid(Kind));
    if (found == nullptr) {
        found = new Inspector();
        registry.Register(typeid(Kind), found);
    }
    return found;
}

} // namespace Tarn::Studio::IntegrationUI
