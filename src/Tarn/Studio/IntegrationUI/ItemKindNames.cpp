#include "Tarn/Studio/IntegrationUI/ItemKindNames.h"

namespace Tarn::Studio::IntegrationUI {

ItemKindNames::Map& ItemKindNames::Instance() {
    static Map* map = [] {
        auto* made = new Map(16);
        made->max_load_factor(0.5f);
        return made;
    }();
    return *map;
}

void ItemKindNames::RegisterBuiltIn() {
    static constexpr const char* kNames[] = {"Stage",    "Layer",     "Model",     "PointCloud",
                                             "Image",    "Geometry",  "POI",       "GraphNode",
                                             "GraphEdge", "StreetView", "VectorMap", "Annotation",
                                             "StageGroup"};
    Map& map = Instance();
    for (std::int32_t kind = 0; kind < std::int32_t(std::size(kNames)); ++kind) {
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

const char* ItemKindNames::Find(std::int32_t kind) {
    const Map& map = Instance();
    auto found = map.find(kind);
    return found != map.end() ? found->second : nullptr;
}

} // namespace Tarn::Studio::IntegrationUI
