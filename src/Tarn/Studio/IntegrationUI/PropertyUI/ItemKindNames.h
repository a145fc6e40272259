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

    /// RegisterItemKinds: the names and icons of the editor's own kinds (0 to 13).
    static void RegisterBuiltIn();
    /// Enters the names and icons of the AR expansion's kinds (100 to 103); names already
    /// registered for these numbers stay.
    static void RegisterAR();

    /// The name of a kind, or null when no one registered it.
    static const char* Find(std::int32_t kind);
};

/// The display names of asset kinds ("Texture", "Model", ...), by `AssetType` number; created
/// empty on first use and filled by `RegisterAssetTypes`. Main thread only.
ItemKindNames::Map& AssetTypeNames();
/// The icons (one glyph of the icon font, UTF-8) of asset kinds, by `AssetType` number; filled
/// by `RegisterAssetTypes`.
ItemKindNames::Map& AssetTypeRegistry();
/// The display names of layer kinds ("General", "Shape", ...), by `LayerType` number; filled by
/// `RegisterLayerTypes` and, for its tour layers, by the AR expansion's start hook.
ItemKindNames::Map& LayerTypeNames();

/// Adds a kind's name unless the kind already has one (the first name stays); true when added.
bool InsertKindName(ItemKindNames::Map& table, std::int32_t kind, const char* name);
/// The name of a kind in a table, or "" when no one registered it.
const char* KindName(const ItemKindNames::Map& table, std::int32_t kind);

// The registration functions enter, for each kind in kind order, its name and then its icon;
// a kind that already has a name or an icon keeps it (the first registration wins).
/// The names and icons of the asset kinds 0 to 10.
void RegisterAssetTypes();
/// The names and icons of the object kinds 0 to 13 ("Stage" to "Invalid").
void RegisterItemKinds();
/// The names and icons of the editor's layer kinds 0 to 7.
void RegisterLayerTypes();
/// The AR expansion's layer kind (100 "Tour").
void RegisterARLayerTypes();

} // namespace Tarn::Studio::IntegrationUI
