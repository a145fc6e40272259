#pragma once

#include <math/vec3.h>

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Item;
class Layer;
class Project;
class Stage;

/**
 * The world-space axis-aligned box that "zoom to" commands frame: what a layer's, a stage's or
 * the whole project's items occupy. A plan shape adds its vertices, a POI, label or graph node
 * its point, a graph edge its two ends, an item with a scene node the corners of its world box;
 * an item with none of these (an empty shape, a model whose file did not load) adds nothing, and
 * neither does a point that is not finite.
 */
struct FramingBox {
    filament::math::double3 min{0.0};
    filament::math::double3 max{0.0};
    bool empty = true;

    /// Grows the box to take the point; a point with a coordinate that is not finite is left out.
    void add(const filament::math::double3& point);
    void add(const FramingBox& other);

    filament::math::double3 center() const { return (min + max) * 0.5; }
    filament::math::double3 halfExtent() const { return (max - min) * 0.5; }

    /**
     * How far a camera with the given half field of view (its tangent) stands from the centre so
     * that the box's bounding sphere fills the view with a little margin; at least `nearest` so
     * that a single point is not framed from zero distance.
     */
    double viewDistance(double halfFieldTangent, double nearest) const;

    static FramingBox OfItem(const Item& item);
    static FramingBox OfLayer(const Layer& layer);
    static FramingBox OfStage(const Stage& stage);
    /// Every stage of the project.
    static FramingBox OfProject(const Project& project);
    /// A layer, a stage or a project by its kind; empty for any other object or null.
    static FramingBox OfObject(const Identifiable* object);
};

} // namespace Tarn::Studio::IntegrationUI
