#pragma once

#include "Core/LogCapture.h"
#include "Tarn/Route/RouteClient.h"
#include "Tarn/Route/Router/Area.h"

#include <string>
#include <vector>

namespace RouteTest {

using CaptureLogger = TarnTest::CaptureLogger;
using LogCapture = TarnTest::LogCapture;

// A picked point of an area, as a route request passes it.
inline Tarn::Route::RoutePathPoint At(const std::string& area, double x, double y, double z) {
    Tarn::Route::RoutePathPoint p;
    p.area = area;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

// Fills an area in code: nodes named "<area>:<id>", edges whose length is the distance of their
// nodes.
struct AreaBuilder {
    Router::Area& area;

    Router::Node* node(const std::string& id, float x, float y, float z, float weight = 0.0f) {
        Router::Node* n = area.newNode(area.name + ":" + id);
        n->pos = {x, y, z};
        n->weight = weight;
        return n;
    }
    Router::Node* at(const std::string& id) const { return area.findNode(area.name + ":" + id); }
    Router::Edge* edge(const std::string& from, const std::string& to, float weight = 1.0f,
                       float weight_1 = 1.0f, int linkType = 0) {
        Router::Node* a = at(from);
        Router::Node* b = at(to);
        return area.addEdge(area.name + ":" + from, area.name + ":" + to,
                            Router::Distance(a->pos, b->pos), weight, weight_1, linkType);
    }
    // A closed outline in the x-z plane from (x0, z0) to (x1, z1).
    static Router::Polygon box(float x0, float z0, float x1, float z1) {
        return {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
    }
};

} // namespace RouteTest
