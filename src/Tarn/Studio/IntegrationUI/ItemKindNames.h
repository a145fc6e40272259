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

/// The display names of asset kinds ("Texture", "Model", ...), by `AssetType` number; created
/// empty on first use and filled by `RegisterAssetTypes`. Main thread only.
ItemKindNames::Map& AssetTypeNames();
/// The display names of layer kinds ("General", "Shape", ...), by `LayerType` number; filled by
/// `RegisterLayerTypes` and, for its tour layers, by the AR expansion's start hook.
ItemKindNames::Map& LayerTypeNames();

/// Adds a kind's name unless the kind already has one (the first name stays); true when added.
bool InsertKindName(ItemKindNames::Map& table, std::int32_t kind, const char* name);
/// The name of a kind in a table, or "" when no one registered it.
const char* KindName(const ItemKindNames::Map& table, std::int32_t kind);

/// Enters the names of the asset kinds 0 to 10.
void RegisterAssetTypes();
/// Enters the names of the editor's layer kinds 0 to 7.
void RegisterLayerTypes();
/// Enters the AR expansion's layer kind (100 "Tour").
void RegisterARLayerTypes();

} // namespace Tarn::Studio::IntegrationUI
