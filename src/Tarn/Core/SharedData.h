#pragma once

#include <string>
#include <unordered_map>

namespace Tarn {

/**
 * Something built once per engine context and shared by every user in it: the context keeps
 * one per key in its shared-data registry (Context::getSharedData). A user looks its key up,
 * builds and stores the entry on the first request, and gets the stored one back afterwards.
 * The registry owns its entries and deletes them when the context ends, while the context's
 * fonts and engine still exist.
 */
class SharedData {
public:
    SharedData() = default;
    SharedData(const SharedData&) = delete;
    SharedData& operator=(const SharedData&) = delete;
    virtual ~SharedData();

    using Registry = std::unordered_map<std::string, SharedData*>;

    /**
     * The entry stored under the key (matched byte for byte), cast to the class the key
     * stands for; on the first request make() builds it (a new T, or null when it cannot be
     * built) and the registry takes it over. Only a key found absent is ever stored, so no
     * entry is replaced. Main thread only.
     */
    template <typename T, typename Make>
    static T* findOrCreate(Registry& registry, const std::string& key, Make&& make) {
        const auto found = registry.find(key);
        if (found != registry.end()) return static_cast<T*>(found->second);
        T* entry = make();
        if (entry) registry.emplace(key, entry);
        return entry;
    }
};

} // namespace Tarn
