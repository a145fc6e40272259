#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <tsl/robin_map.h>

#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"

namespace Tarn::Studio::IntegrationUI {

class ExpansionBase;

/**
 * The process-wide registry of expansions: name -> class, class -> name, class -> expansion and
 * the owned single instance of each class.
 *
 * Expansions register from static initialisers of their own translation units; a second
 * registration under an existing name or of an existing class answers null and creates nothing.
 * Hooks are walked in registration order (`Expansions`).
 */
class ExpansionRegistry {
public:
    using Creator = std::function<std::unique_ptr<ExpansionBase>()>;

    static ExpansionRegistry& Instance();

    ExpansionRegistry(const ExpansionRegistry&) = delete;
    ExpansionRegistry& operator=(const ExpansionRegistry&) = delete;

    /// Registers the expansion class under the name; the new single instance, or null.
    template <class T> T* Register(const std::string& name) {
        return static_cast<T*>(
                Register(typeid(T), name, [] { return std::unique_ptr<ExpansionBase>(new T()); }));
    }
    ExpansionBase* Register(std::type_index type, const std::string& name, const Creator& create);

    ExpansionBase* Find(std::type_index type) const;
    ExpansionBase* FindByName(std::string_view name) const;

    /// The registered expansions in registration order (enabled or not).
    const std::vector<ExpansionBase*>& Expansions() const { return mOrder; }

private:
    ExpansionRegistry();
    ~ExpansionRegistry();

    tsl::robin_map<std::string, std::type_index, NameHash, std::equal_to<>> mTypes;
    tsl::robin_map<std::type_index, std::string> mNames;
    tsl::robin_map<std::type_index, ExpansionBase*> mExpansions;
    tsl::robin_map<std::type_index, std::unique_ptr<ExpansionBase>> mInstances;
    std::vector<ExpansionBase*> mOrder;
};

/// The start-up step of the expansions: the `initialize` hook of every enabled one, in order.
void InitializeExpansions();

} // namespace Tarn::Studio::IntegrationUI
