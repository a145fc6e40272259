/*
 * Computes the world box around a project, stage, layer or item, and the camera distance that fits
 * it. Each level is the union of its children's boxes, down to OfItem, which prefers the plan
 * object and falls back to the scene node's oriented box. Points all pass through add, which drops
 * non-finite ones, so a box that is not empty has finite corners.
 */
#include "Tarn/Studio/IntegrationUI/Document/FramingBox.h"

#include <algorithm>
#include <cmath>

#include <math/mat4.h>

#include "Tarn/Pick/OrientedBox.h"
#include "Tarn/Plan/Object.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;

namespace {

// The part of the view the framed sphere fills: the rest is margin around it.
constexpr double kFill = 0.9;

bool IsFinite(const double3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

void AddPlanObject(FramingBox& box, Plan::Object& object) {
    if (object.asShape() != nullptr) {
        const int count = object.vertexCount();
        for (int i = 0; i < count; ++i) box.add(object.vertex(i));
        return;
    }
    // An edge whose end points cannot be obtained adds nothing; it must not fall through to the
    // single-point case below.
    if (object.asGraphEdge() != nullptr) {
        double3 a, b;
        if (object.edgePoints(0, a, b)) {
            box.add(a);
            box.add(b);
        }
        return;
    }
    // Labels (POIs) and graph nodes stand at one point.
    box.add(object.position());
}

// The union of the boxes of the children that are there.
template <class Children, class Child>
FramingBox Union(const Children& children, FramingBox (*of)(const Child&)) {
    FramingBox box;
    for (const Child* child : children) {
        if (child != nullptr) box.add(of(*child));
    }
    return box;
}

} // namespace

void FramingBox::add(const double3& point) {
    if (!IsFinite(point)) return;
    // The first point replaces both corners, because the initial zeros are placeholders and would
    // otherwise pull the origin into the box.
    if (empty) {
        min = max = point;
        empty = false;
        return;
    }
    min = double3(std::min(min.x, point.x), std::min(min.y, point.y), std::min(min.z, point.z));
    max = double3(std::max(max.x, point.x), std::max(max.y, point.y), std::max(max.z, point.z));
}

void FramingBox::add(const FramingBox& other) {
    // An empty box still holds zero corners, which must not be added as points.
    if (other.empty) return;
    add(other.min);
    add(other.max);
}

double FramingBox::viewDistance(double halfFieldTangent, double nearest) const {
    const double radius = length(halfExtent());
    // The sphere touches the frustum's sides at distance radius / sin(half field).
    const double sine = halfFieldTangent / std::sqrt(1.0 + halfFieldTangent * halfFieldTangent);
    // Dividing by kFill moves the camera back to leave the margin. With radius 9 and tangent 1,
    // the sine is about 0.707 and the distance 9 / (0.707 * 0.9), about 14.1. A zero tangent gives
    // a zero sine and takes nearest.
    const double distance = sine > 0.0 ? radius / (sine * kFill) : nearest;
    return std::isfinite(distance) ? std::max(distance, nearest) : nearest;
}

FramingBox FramingBox::OfItem(const Item& item) {
    FramingBox box;
    if (const Plan::Object* object = item.planObject()) {
        AddPlanObject(box, const_cast<Plan::Object&>(*object));
        return box;
    }
    if (item.node() == nullptr) return box;
    OrientedBox oriented;
    if (item.GetWorldOrientedBox(oriented).isEmpty()) return box;
    // The world half size on each axis is the sum of the absolute components of the three box
    // axes. Axes (1,1,0), (-1,1,0) and (0,0,2) give a reach of (2,2,2), so two opposite corners
    // suffice to enclose the rotated box.
    const double3 reach = abs(oriented.a0) + abs(oriented.a1) + abs(oriented.a2);
    box.add(oriented.c - reach);
    box.add(oriented.c + reach);
    return box;
}

FramingBox FramingBox::OfLayer(const Layer& layer) { return Union(layer.items, &OfItem); }

FramingBox FramingBox::OfStage(const Stage& stage) { return Union(stage.layers, &OfLayer); }

FramingBox FramingBox::OfProject(const Project& project) { return Union(project.stages, &OfStage); }

FramingBox FramingBox::OfObject(const Identifiable* object) {
    if (object == nullptr) return {};
    if (const Layer* layer = object->asLayer()) return OfLayer(*layer);
    if (const Stage* stage = object->asStage()) return OfStage(*stage);
    if (const Project* project = object->asProject()) return OfProject(*project);
    return {};
}

} // namespace Tarn::Studio::IntegrationUI
