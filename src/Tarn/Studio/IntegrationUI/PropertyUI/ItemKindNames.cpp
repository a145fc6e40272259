/*
 * Fills and serves six process-wide tables that map a kind number to a static text, three holding
 * names and three holding icons. Each accessor builds its table through MakeTable at its first
 * call, so registration and lookup may run in any start-up order without meeting an unbuilt map. A
 * registration function holds a constant list of rows and passes it, with the name and icon tables
 * that belong together, to Register. Lookups read the same maps and find nothing for a kind until
 * its rows have been entered.
 */
#include "Tarn/Studio/IntegrationUI/PropertyUI/ItemKindNames.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/ItemKindRegistry.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/LayerTypeRegistry.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// Kept until the process ends, so readers during static destruction still find their table.
ItemKindNames::Map* MakeTable() {
    auto* made = new ItemKindNames::Map(16);
    // The eleven asset rows exceed half of 16 buckets, so a table can rehash while it fills;
    // iterators into it must not be held across an insertion.
    made->max_load_factor(0.5f);
    return made;
}

struct KindRow {
    std::int32_t kind;
    const char* name;
    const char* icon;
};

// Name before icon for each kind, in the order of the rows.
template <std::size_t N>
void Register(ItemKindNames::Map& names, ItemKindNames::Map& icons, const KindRow (&rows)[N]) {
    // Name and icon are entered independently: a kind that already has a name but no icon keeps
    // the name and still receives this row's icon.
    for (const KindRow& row : rows) {
        InsertKindName(names, row.kind, row.name);
        InsertKindName(icons, row.kind, row.icon);
    }
}

} // namespace

ItemKindNames::Map& ItemKindNames::Instance() {
    static Map* map = MakeTable();
    return *map;
}

ItemKindNames::Map& ItemKindRegistry::Instance() {
    static ItemKindNames::Map* map = MakeTable();
    return *map;
}

ItemKindNames::Map& LayerTypeRegistry::Instance() {
    static ItemKindNames::Map* map = MakeTable();
    return *map;
}

ItemKindNames::Map& AssetTypeNames() {
    static ItemKindNames::Map* map = MakeTable();
    return *map;
}

ItemKindNames::Map& AssetTypeRegistry() {
    static ItemKindNames::Map* map = MakeTable();
    return *map;
}

ItemKindNames::Map& LayerTypeNames() {
    static ItemKindNames::Map* map = MakeTable();
    return *map;
}

bool InsertKindName(ItemKindNames::Map& table, std::int32_t kind, const char* name) {
    // try_emplace leaves an existing entry alone and reports false, so running a registration
    // twice changes nothing. The table stores the pointer, not the characters, so the text must
    // live as long as the table.
    return table.try_emplace(kind, name).second;
}

const char* KindName(const ItemKindNames::Map& table, std::int32_t kind) {
    auto found = table.find(kind);
    // A stored null counts as missing, so the result can go straight into a "%s" format.
    return found != table.end() && found->second != nullptr ? found->second : "";
}

void RegisterAssetTypes() {
    static constexpr KindRow kRows[] = {
            {0, "Unknown", kIconFile},
            {1, "Texture", kIconImage},
            {2, "IBL", kIconIBL},
            {3, "Model", kIconModel},
            {4, "Point Cloud", kIconPointCloud},
            {5, "Street View", kIconCamera},
            {6, "Vector Map", kIconVectorMap},
            {7, "Audio", kIconAudio},
            {8, "Video", kIconVideo},
            {9, "Atlas", kIconOriginate},
            {10, "Height Field", kIconHeightField},
    };
    Register(AssetTypeNames(), AssetTypeRegistry(), kRows);
}

void RegisterItemKinds() {
    static constexpr KindRow kRows[] = {
            {0, "Stage", kIconStage},
            {1, "Layer", kIconLayer},
            {2, "Model", kIconModel},
            {3, "PointCloud", kIconPointCloud},
            {4, "Image", kIconImage},
            {5, "Geometry", kIconShape},
            {6, "POI", kIconPOI},
            {7, "GraphNode", kIconGraphNode},
            {8, "GraphEdge", kIconGraphEdge},
            {9, "StreetView", kIconCamera},
            {10, "VectorMap", kIconVectorMap},
            {11, "Annotation", kIconLabeling},
            {12, "StageGroup", kIconStageGroup},
            {13, "Invalid", kIconInvalid},
    };
    Register(ItemKindNames::Instance(), ItemKindRegistry::Instance(), kRows);
}

void RegisterLayerTypes() {
    static constexpr KindRow kRows[] = {
            {0, "General", kIconLayer},       {1, "Object", kIconModel},
            {2, "Reference", kIconVectorMap}, {3, "Shape", kIconShape},
            {4, "Symbol", kIconPOI},          {5, "Route", kIconRoute},
            {6, "Arrow", kIconCamera},        {7, "Labeling", kIconLabeling},
    };
    Register(LayerTypeNames(), LayerTypeRegistry::Instance(), kRows);
}

void RegisterARLayerTypes() {
    static constexpr KindRow kRows[] = {{100, "Tour", kIconTour}};
    // Number 100 lies clear of the editor's 0 to 7 in the same two tables. Object kind 100 is
    // "Video", without conflict, because object kinds have tables of their own.
    Register(LayerTypeNames(), LayerTypeRegistry::Instance(), kRows);
}

void ItemKindNames::RegisterBuiltIn() { RegisterItemKinds(); }

void ItemKindNames::RegisterAR() {
    static constexpr KindRow kRows[] = {
            {100, "Video", kIconVideo},
            {101, "Audio", kIconAudio},
            {102, "Course", kIconRoute},
            {103, "InfoPanel", kIconInfoPanel},
    };
    Register(Instance(), ItemKindRegistry::Instance(), kRows);
}

const char* ItemKindNames::Find(std::int32_t kind) {
    const Map& map = Instance();
    auto found = map.find(kind);
    // Null tells an unregistered kind apart from one with an empty name, which KindName does not.
    return found != map.end() ? found->second : nullptr;
}

} // namespace Tarn::Studio::IntegrationUI
