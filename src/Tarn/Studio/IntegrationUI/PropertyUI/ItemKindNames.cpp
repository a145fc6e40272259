#include "Tarn/Studio/IntegrationUI/PropertyUI/ItemKindNames.h"

#include "Tarn/Studio/IntegrationUI/PropertyUI/IconGlyph.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/ItemKindRegistry.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/LayerTypeRegistry.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// Kept until the process ends, so readers during static destruction still find their table.
ItemKindNames::Map* MakeTable() {
    auto* made = new ItemKindNames::Map(16);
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
    for (const KindRow& row : rows) {
        InsertKindName(names, row.kind, row.name);
        InsertKindName(icons, row.kind, row.icon);
    }
}

template <char32_t C> constexpr const char* Icon = IconGlyph<C>::text;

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
    return table.try_emplace(kind, name).second;
}

const char* KindName(const ItemKindNames::Map& table, std::int32_t kind) {
    auto found = table.find(kind);
    return found != table.end() && found->second != nullptr ? found->second : "";
}

void RegisterAssetTypes() {
    static constexpr KindRow kRows[] = {
            {0, "Unknown", Icon<0xE727>},       {1, "Texture", Icon<0xE5CC>},
            {2, "IBL", Icon<0xE56F>},           {3, "Model", Icon<0xE66E>},
            {4, "Point Cloud", Icon<0xE8F9>},   {5, "Street View", Icon<0xE8D7>},
            {6, "Vector Map", Icon<0xE518>},    {7, "Audio", Icon<0xE196>},
            {8, "Video", Icon<0xE1B5>},         {9, "Atlas", Icon<0xE989>},
            {10, "Height Field", Icon<0xE519>},
    };
    Register(AssetTypeNames(), AssetTypeRegistry(), kRows);
}

void RegisterItemKinds() {
    static constexpr KindRow kRows[] = {
            {0, "Stage", Icon<0xE848>},       {1, "Layer", Icon<0xE2AF>},
            {2, "Model", Icon<0xE66E>},       {3, "PointCloud", Icon<0xE8F9>},
            {4, "Image", Icon<0xE5CC>},       {5, "Geometry", Icon<0xE33D>},
            {6, "POI", Icon<0xE514>},         {7, "GraphNode", Icon<0xE658>},
            {8, "GraphEdge", Icon<0xE632>},   {9, "StreetView", Icon<0xE8D7>},
            {10, "VectorMap", Icon<0xE518>},  {11, "Annotation", Icon<0xE408>},
            {12, "StageGroup", Icon<0xE6C4>}, {13, "Invalid", Icon<0xE873>},
    };
    Register(ItemKindNames::Instance(), ItemKindRegistry::Instance(), kRows);
}

void RegisterLayerTypes() {
    static constexpr KindRow kRows[] = {
            {0, "General", Icon<0xE2AF>},   {1, "Object", Icon<0xE66E>},
            {2, "Reference", Icon<0xE518>}, {3, "Shape", Icon<0xE33D>},
            {4, "Symbol", Icon<0xE514>},    {5, "Route", Icon<0xE394>},
            {6, "Arrow", Icon<0xE8D7>},     {7, "Labeling", Icon<0xE408>},
    };
    Register(LayerTypeNames(), LayerTypeRegistry::Instance(), kRows);
}

void RegisterARLayerTypes() {
    static constexpr KindRow kRows[] = {{100, "Tour", Icon<0xE6DB>}};
    Register(LayerTypeNames(), LayerTypeRegistry::Instance(), kRows);
}

void ItemKindNames::RegisterBuiltIn() { RegisterItemKinds(); }

void ItemKindNames::RegisterAR() {
    static constexpr KindRow kRows[] = {
            {100, "Video", Icon<0xE1B5>},
            {101, "Audio", Icon<0xE196>},
            {102, "Course", Icon<0xE394>},
            {103, "InfoPanel", Icon<0xE8BA>},
    };
    Register(Instance(), ItemKindRegistry::Instance(), kRows);
}

const char* ItemKindNames::Find(std::int32_t kind) {
    const Map& map = Instance();
    auto found = map.find(kind);
    return found != map.end() ? found->second : nullptr;
}

} // namespace Tarn::Studio::IntegrationUI
