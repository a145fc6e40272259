#pragma once

#include <cstddef>

#include <tsl/robin_map.h>

namespace Tarn::Studio::IntegrationUI {

/**
 * A process-wide map from a composite key to a stateless instance (a writer or a reader): 16
 * buckets to start with and a maximum load factor of 0.5. The first registration of a key wins;
 * instances are never removed or freed.
 */
template <class Key, class Hash, class Entry> class KeyedInstanceRegistry {
public:
    KeyedInstanceRegistry(const KeyedInstanceRegistry&) = delete;
    KeyedInstanceRegistry& operator=(const KeyedInstanceRegistry&) = delete;

    /// Enters the instance unless the key has one; answers the instance the key now names.
    Entry* Register(const Key& key, Entry* entry) {
        if (entry == nullptr) {
            return Find(key);
        }
        return mEntries.insert({key, entry}).first->second;
    }
    /// The instance of the key, or null.
    Entry* Find(const Key& key) const {
        auto it = mEntries.find(key);
        return it == mEntries.end() ? nullptr : it->second;
    }
    bool Contains(const Key& key) const { return Find(key) != nullptr; }
    std::size_t Size() const { return mEntries.size(); }

    /// Makes an instance of the class (which names its key) unless its key has one already.
    template <class Instance> Entry* RegisterNew() {
        const Key key = Instance::Key();
        if (Entry* existing = Find(key)) {
            return existing;
        }
        return Register(key, new Instance()); // lives until the process ends
    }

protected:
    KeyedInstanceRegistry() : mEntries(16) { mEntries.max_load_factor(0.5f); }
    ~KeyedInstanceRegistry() = default;

private:
    tsl::robin_map<Key, Entry*, Hash> mEntries;
};

} // namespace Tarn::Studio::IntegrationUI
