/*
 * Creates one instance per expansion class and runs the start-up hooks. Register fills the name
 * and type maps, then appends the instance to mOrder, which InitializeExpansions walks; FindByName
 * resolves a name to its type and leaves the rest to Find.
 */
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"

#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"

namespace Tarn::Studio::IntegrationUI {

ExpansionRegistry& ExpansionRegistry::Instance() {
    // Built on the first call, so static initialisers in other translation units can register in
    // whatever order they run.
    static ExpansionRegistry registry;
    return registry;
}

ExpansionRegistry::ExpansionRegistry() : mTypes(16), mNames(16), mExpansions(16), mInstances(16) {
    mTypes.max_load_factor(0.5f);
    mNames.max_load_factor(0.5f);
    mExpansions.max_load_factor(0.5f);
    mInstances.max_load_factor(0.5f);
}

ExpansionRegistry::~ExpansionRegistry() = default;

ExpansionBase* ExpansionRegistry::Register(std::type_index type, const std::string& name,
                                           const Creator& create) {
    // Both keys are tested before anything is inserted, so a refused registration leaves the maps
    // unchanged.
    if (mTypes.find(name) != mTypes.end() || mNames.find(type) != mNames.end()) {
        return nullptr;
    }
    mTypes.insert({name, type});
    mNames.insert({type, name});
    auto owned = mInstances.find(type);
    if (owned == mInstances.end()) {
        owned = mInstances.insert({type, create()}).first;
    }
    ExpansionBase* expansion = owned->second.get();
    if (mExpansions.insert({type, expansion}).second) {
        mOrder.push_back(expansion);
    }
    return expansion;
}

ExpansionBase* ExpansionRegistry::Find(std::type_index type) const {
    auto it = mExpansions.find(type);
    return it == mExpansions.end() ? nullptr : it->second;
}

ExpansionBase* ExpansionRegistry::FindByName(std::string_view name) const {
    auto it = mTypes.find(name);
    return it == mTypes.end() ? nullptr : Find(it->second);
}

void InitializeExpansions() {
    // An initialize hook must not register another expansion: growing mOrder would invalidate this
    // loop's iterators.
    for (ExpansionBase* expansion : ExpansionRegistry::Instance().Expansions()) {
        if (expansion != nullptr && expansion->isEnabled()) expansion->initialize();
    }
}

} // namespace Tarn::Studio::IntegrationUI
