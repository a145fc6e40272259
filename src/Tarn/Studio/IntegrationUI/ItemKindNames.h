#pragma once

#include <cstdint>

#include <tsl/robin_map.h>

namespace Tarn::Studio::IntegrationUI {

/**
 * The process-wide display names of object kinds, by kind number: the editor's own kinds
 * ("Stage", "Layer", "Model", ...) and those of the AR expansion (100 "Video", 101 "Audio",
 * 102 "Course", 103 "InfoPanel"). Names are static texts. Main thread only.
 */
class ItemKindNames {
public:
    using Map = tsl::robin_map<std::int32_t, const char*>;

    /// The map, created on first use (16 buckets, maximum load factor 0.5); lives until the
    /// process ends.
    static Map& Instance();

    /// Enters the names of the editor's own item kinds (kind numbers 0 to 12).
    static void RegisterBuiltIn();
    /// Enters the names of the AR expansion's kinds (100 to 103).
    static void RegisterAR();

    /// The name of a kind, or null when no one registered it.
    static const char* Find(std::int32_t kind);
};

} // namespace Tarn::Studio::IntegrationUI
