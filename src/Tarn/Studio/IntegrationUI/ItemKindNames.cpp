/*
 * Holds three separate tables from kind number to display name: items, asset types and layer
 * types. Being separate, they can use the same number for different names. Each is created empty
 * on first access and gets its names from the Register functions, which must run before a lookup
 * can find anything.
 */
#include "Tarn/Studio/IntegrationUI/ItemKindNames.h"

#include <iterator>

namespace Tarn::Studio::IntegrationUI {

namespace {

// Kept until the process ends, so readers during static destruction still find their table.
ItemKindNames::Map* MakeTable() {
    auto* made = new ItemKindNames::Map(16);
    made->max_load_factor(0.5f);
    return made;
}

} // namespace

ItemKindNames::Map& ItemKindNames::Instance() {
    static Map* map = MakeTable();
    return *map;
}

ItemKindNames::Map& AssetTypeNames() {
    static ItemKindNames::Map* map = MakeTable();
    return *map;
}

ItemKindNames::Map& LayerTypeNames() {
    static ItemKindNames::Map* map = MakeTable();
    return *map;
}

bool InsertKindName(ItemKindNames::Map& table, std::int32_t kind, const char* name) {
    return table.try_emplace(kind, name).second;
}

const char* KindName(const ItemKindNames::Map& table, std::int32_t kind) {
    auto found = table.find(kind);
    // An entry registered with a null name also reads as "", so the result can be printed without
    // a check.
    return found != table.end() && found->second != nullptr ? found->second : "";
}

void RegisterAssetTypes() {
    static constexpr const char* kNames[] = {"Unknown",     "Texture",    "IBL",        "Model",
                                             "Point Cloud", "Street View", "Vector Map", "Audio",
                                             "Video",       "Atlas",      "Height Field"};
    // A name's position is its kind number, "Audio" being 7, so new names belong at the end. Names
    // entered earlier stay.
    for (std::int32_t kind = 0; kind < std::int32_t(std::size(kNames)); ++kind) {
        InsertKindName(AssetTypeNames(), kind, kNames[kind]);
    }
}

void RegisterLayerTypes() {
    static constexpr const char* kNames[] = {"General", "Object", "Reference", "Shape",
                                             "Symbol",  "Route",  "Arrow",     "Labeling"};
    // Position gives the kind here too: "Shape" is 3.
    for (std::int32_t kind = 0; kind < std::int32_t(std::size(kNames)); ++kind) {
        InsertKindName(LayerTypeNames(), kind, kNames[kind]);
    }
}

void RegisterARLayerTypes() {
    InsertKindName(LayerTypeNames(), 100, "Tour");
}

void ItemKindNames::RegisterBuiltIn() {
    static constexpr const char* kNames[] = {"Stage",    "Layer",     "Model",     "PointCloud",
                                             "Image",    "Geometry",  "POI",       "GraphNode",
                                             "GraphEdge", "StreetView", "VectorMap", "Annotation",
                                             "StageGroup"};
    Map& map = Instance();
    for (std::int32_t kind = 0; kind < std::int32_t(std::size(kNames)); ++kind) {
        // Assignment replaces a name already present, unlike InsertKindName, which keeps the
        // first.
        map[kind] = kNames[kind];
    }
}

void ItemKindNames::RegisterAR() {
    Map& map = Instance();
    map[100] = "Video";
    map[101] = "Audio";
    map[102] = "Course";
    map[103] = "InfoPanel";
}

// Unlike KindName this returns null for an unknown kind, so callers must check before using the
// text.
const char* ItemKindNames::Find(std::int32_t kind) {
    const Map& map = Instance();
    auto found = map.find(kind);
    return found != map.end() ? found->second : nullptr;
}

} // namespace Tarn::Studio::IntegrationUI
