#pragma once

#include <typeindex>

#include <tsl/robin_map.h>

namespace Tarn::Studio::IntegrationUI {

class DataTableContextBase;
class EditableBase;
class EditableMultipleBase;

/**
 * A process-wide map from a kind's type to the one object that serves the kind. Filled by
 * static initialisers of the inspectors and tables, read through the kinds' factories. The
 * first registration of a type wins. A registry is never destroyed, like the objects it holds:
 * they stay reachable through it until the process ends.
 */
template <class Entry> class TypeKeyedRegistry {
public:
    TypeKeyedRegistry() : mEntries(16) { mEntries.max_load_factor(0.5f); }

    void Register(std::type_index type, Entry* entry) { mEntries.insert({type, entry}); }

    Entry* Find(std::type_index type) const {
        auto it = mEntries.find(type);
        return it == mEntries.end() ? nullptr : it->second;
    }

private:
    tsl::robin_map<std::type_index, Entry*> mEntries;
};

/// Single-object inspectors by kind.
class EditableRegistry : public TypeKeyedRegistry<EditableBase> {
public:
    static EditableRegistry& Instance() {
        static EditableRegistry& registry = *new EditableRegistry();
        return registry;
    }
};

/// Multi-selection inspectors by kind.
class EditableMultipleRegistry : public TypeKeyedRegistry<EditableMultipleBase> {
public:
    static EditableMultipleRegistry& Instance() {
        static EditableMultipleRegistry& registry = *new EditableMultipleRegistry();
        return registry;
    }
};

/// Table-window contexts by kind.
class DataTableContextRegistry : public TypeKeyedRegistry<DataTableContextBase> {
public:
    static DataTableContextRegistry& Instance() {
        static DataTableContextRegistry& registry = *new DataTableContextRegistry();
        return registry;
    }
};

} // namespace Tarn::Studio::IntegrationUI
