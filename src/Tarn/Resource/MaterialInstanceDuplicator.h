#pragma once

#include <cstddef>
#include <functional>

namespace filament {
class MaterialInstance;
} // namespace filament

namespace Tarn {

/**
 * Duplicates material instances. The engine cannot read a material instance's parameters back,
 * so builders that want their instances duplicable set parameters through record(), which
 * applies the setting and keeps it; duplicate() makes a new instance of the same material under
 * the same name and replays what was recorded. An instance without a record duplicates to the
 * material's defaults.
 *
 * Main thread only. Whoever destroys a recorded instance calls forget() first (ModelAsset and
 * RenderableHolder do).
 */
class MaterialInstanceDuplicator {
public:
    using Setting = std::function<void(filament::MaterialInstance&)>;

    /// Applies a setting to the instance and records it for its duplicates.
    static void record(filament::MaterialInstance* instance, Setting setting);
    static void forget(const filament::MaterialInstance* instance);
    static std::size_t getRecordedCount(const filament::MaterialInstance* instance);
    /// A new instance of the source's material with the source's name and recorded settings
    /// (recorded in turn); null for a null source.
    static filament::MaterialInstance* duplicate(const filament::MaterialInstance* source);
};

} // namespace Tarn
