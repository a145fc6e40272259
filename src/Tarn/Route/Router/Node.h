#pragma once

#include "Tarn/Route/Router/Geometry.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Router {

struct Edge;

/// One node of an area. Its name is "area:id" (or the key it was read under).
struct Node {
    Node() = default;
    explicit Node(std::string n, Point3 p = {}) : name(std::move(n)), pos(p) {}

    std::string name;
    std::int32_t nodeType = 0; ///< transit kind (0 none)
    Point3 pos;
    float weight = 0.0f;      ///< raw; the rebuild applies WeightFactor
    std::vector<Edge*> edges; ///< not owned; filled only by Area::read

    /// Reads "pos", "nodeType" and "weight"; throws the JSON library's error on a wrong type.
    void read(const nlohmann::json& object);
};

} // namespace Router
