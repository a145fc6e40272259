/*
 * Maps document kinds between type, name and factory for the whole process. The first `Instance`
 * call builds the maps and registers the built-in kinds; a static at the end of the file makes
 * that call during start-up. Lookups by name go through the type, so a name leads to a factory in
 * two steps.
 */
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"

#include "Tarn/Studio/IntegrationUI/Document/BuiltInKinds.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"

namespace Tarn::Studio::IntegrationUI {

std::size_t NameHash::operator()(std::string_view text) const noexcept {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return static_cast<std::size_t>(hash);
}

TypeRegistry& TypeRegistry::Instance() {
    // The built-in kinds are registered inside the one-time initialisation, so no other kind
    // (an expansion's, whatever the order of static initialisers) can take a bit before them.
    static TypeRegistry& registry = []() -> TypeRegistry& {
        static TypeRegistry instance;
        // Gets the instance as an argument because a call to `Instance` from here would re-enter
        // the initialisation still in progress.
        RegisterBuiltInKinds(instance);
        return instance;
    }();
    return registry;
}

TypeRegistry::TypeRegistry() : mNames(16), mTypes(16), mFactories(16) {
    // At load factor 0.5 the 16 initial buckets take 8 entries before the map grows, trading
    // memory for short probes.
    mNames.max_load_factor(0.5f);
    mTypes.max_load_factor(0.5f);
    mFactories.max_load_factor(0.5f);
}

void TypeRegistry::Register(std::type_index type, TypeFactoryBase* factory,
                            const std::string& name) {
    if (factory != nullptr) {
        // Called for its side effect: the first call draws the kind's bit, so bits follow
        // registration order.
        factory->typeBit();
        mFactories.insert({type, factory});
    }
    if (!name.empty()) {
        // `insert` leaves an existing entry as it is, which is what makes the first registration
        // win.
        mNames.insert({type, name});
        mTypes.insert({name, type});
    }
}

TypeFactoryBase* TypeRegistry::FindFactory(std::type_index type) const {
    auto it = mFactories.find(type);
    return it == mFactories.end() ? nullptr : it->second;
}

// The reference may point into the map, so copy the type if a `Register` call can follow.
const std::type_index& TypeRegistry::FindByName(std::string_view name) const {
    auto it = mTypes.find(name);
    return it == mTypes.end() ? VoidType() : it->second;
}

const std::string& TypeRegistry::GetName(std::type_index type) const {
    static const std::string empty;
    auto it = mNames.find(type);
    return it == mNames.end() ? empty : it->second;
}

std::uint32_t TypeRegistry::TypeBitOf(std::string_view name) const {
    // An unknown name becomes the `void` type, for which `FindFactory` gives null unless a factory
    // was registered under it.
    TypeFactoryBase* factory = FindFactory(FindByName(name));
    return factory == nullptr ? 0 : factory->typeBit();
}

const std::type_index& TypeRegistry::VoidType() {
    static const std::type_index type = typeid(void);
    return type;
}

namespace {
// Registers the built-in kinds before the program entry, as start-up code expects.
[[maybe_unused]] const bool gBuiltInKindsRegistered = (TypeRegistry::Instance(), true);
} // namespace

} // namespace Tarn::Studio::IntegrationUI
