#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <typeindex>

#include <tsl/robin_map.h>

namespace Tarn::Studio::IntegrationUI {

class TypeFactoryBase;

/// 64-bit FNV-1a over the bytes of a text; accepts any string-like key.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept;
};

/**
 * The process-wide registry of document kinds: type -> factory, type -> name, name -> type.
 *
 * The first registration of a type or a name wins. Lookups never fail loudly: FindFactory gives
 * null, FindByName the `void` type, GetName an empty text, TypeBitOf 0.
 *
 * The fifteen built-in kinds are registered by the creation of the instance, in their fixed
 * order, before any other kind can ask for a bit; the instance is created during static
 * initialisation, so they are registered before the program entry runs.
 */
class TypeRegistry {
public:
    using FactoryMap = tsl::robin_map<std::type_index, TypeFactoryBase*>;

    static TypeRegistry& Instance();

    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    /**
     * When the factory is not null: fixes its bit (calls `typeBit`) and enters type -> factory
     * unless the type has one. When the name is not empty: enters type -> name and name -> type,
     * each unless present.
     */
    void Register(std::type_index type, TypeFactoryBase* factory, const std::string& name);

    TypeFactoryBase* FindFactory(std::type_index type) const;
    const std::type_index& FindByName(std::string_view name) const;
    const std::string& GetName(std::type_index type) const;
    std::uint32_t TypeBitOf(std::string_view name) const;

    /// Every registered factory, in the map's order.
    const FactoryMap& Factories() const { return mFactories; }

    /// The type every failed name lookup answers.
    static const std::type_index& VoidType();

private:
    TypeRegistry();

    tsl::robin_map<std::type_index, std::string> mNames;
    tsl::robin_map<std::string, std::type_index, NameHash, std::equal_to<>> mTypes;
    FactoryMap mFactories;
};

/**
 * Allocates a factory of the given class, registers it under its type and name and keeps it in
 * the class's process-wide slot (so that the kind's `typeFactory` finds it). Returns the factory.
 */
template <class Factory> Factory* RegisterKind(TypeRegistry& registry) {
    auto* factory = new Factory(); // lives until the process ends
    registry.Register(factory->type(), factory, factory->name() ? factory->name() : "");
    Factory::SetInstance(factory);
    return factory;
}

} // namespace Tarn::Studio::IntegrationUI
