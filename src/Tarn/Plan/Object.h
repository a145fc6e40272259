#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include <math/mathfwd.h>
#include <math/vec3.h>

#include "Tarn/Core/Box.h"

namespace Tarn {
struct ScreenProjectionState;
namespace Studio::IntegrationUI {
class Item;
}
} // namespace Tarn

namespace Tarn::Plan {

class Shape;
class Label;
class GraphNode;
class GraphEdge;

/// Every plan object fits one working-copy slot of the plan node.
inline constexpr size_t ObjectSlotSize = 256;

/**
 * The light, editable picture of a document item in the plan views: a shape, a label, a graph
 * node or a graph edge. The plan node, its policies and the editor handle plan objects only
 * through the virtual operations below (in this order).
 *
 * Positions are double triples in the world frame with y up; the plan plane is spanned by x and
 * -z. The changed flag marks derived data (box, centroid, triangles) as stale; `update` rebuilds
 * it.
 */
class Object {
public:
    using double3 = filament::math::double3;
    using double4 = filament::math::double4;
    using mat4 = filament::math::mat4;
    /// Takes a vertex (may move it) and its index.
    using VertexCallback = std::function<void(double3&, int)>;

    /// Bits of `flags`.
    enum : uint32_t {
        KindShape = 0x1,
        KindLabel = 0x2,
        KindGraphNode = 0x4,
        KindGraphEdge = 0x8,
        KindMask = 0xF,
        EdgeSecondWeightNegative = 0x100, ///< graph edge direction marks, replaced together
        EdgeFirstWeightNegative = 0x200,
        EdgeBothWays = 0x400,
        EdgeDirectionMask = 0x700,
        NodeAnchoredToEdge = 0x1000,
        NodeTransit = 0x2000,
        Selected = 0x10000,
        UnderDrag = 0x40000, ///< the four pick-channel bits, set by the delegator's channels
        UnderHover = 0x80000,
        UnderTap = 0x100000,
        UnderAuxiliary = 0x200000,
        NodeOwnedByEdge = 0x10000000,
        OwnsParts = 0x20000000, ///< a label owns its text, an edge its nodes that are owned by it
        Changed = 0x80000000,
    };

    /**
     * The object's place in an index that keeps something of it (the editor's kept plan
     * drawing); 0 for none. A copy of an object is in no index: copying leaves the slot out and
     * assigning keeps the target's own.
     */
    struct IndexSlot {
        uint32_t value = 0;
        IndexSlot() = default;
        IndexSlot(const IndexSlot&) {}
        IndexSlot& operator=(const IndexSlot&) { return *this; }
    };

    Box box;                ///< centre and half extents; for a label a screen-pixel offset
    double elevation = 0.0; ///< the last value given to `setElevation`
    Studio::IntegrationUI::Item* item = nullptr; ///< not owned; null for drafts
    uint32_t flags = 0;
    IndexSlot indexSlot;

    virtual ~Object();

    // 1: copies from an object of the same kind; other kinds change nothing.
    virtual void copyFrom(const Object& other);
    // 2
    virtual void translate(const double3& offset);
    // 3: calls back every vertex with its index.
    virtual void transformVertices(const VertexCallback& callback);
    // 4: every point becomes matrix x (point, 1), divided by w.
    virtual void transform(const mat4& matrix);
    // 5: base: translates by point - pivot().
    virtual void setPosition(const double3& point);
    // 6: stores the value; false when it equals the stored one.
    virtual bool setElevation(double value);
    // 7: the reference point (base: the box centre).
    virtual const double3& position();
    // 8, 9
    virtual double3& vertex(int index);
    virtual const double3& vertex(int index) const;
    // 10
    virtual int vertexCount() const;
    // 11: both points zero when the edge does not exist.
    virtual std::pair<double3, double3> edge(int index);
    // 12
    virtual bool edgePoints(int index, double3& a, double3& b);
    // 13
    virtual bool edgeIndices(int index, int& i, int& j);
    // 14-16: pick tests of the pointer record of a pick channel; the index found or -1.
    virtual int pickVertex(const ScreenProjectionState* pointer, float tolerance, double3* point,
                           int first, int end);
    virtual int pickEdge(const ScreenProjectionState* pointer, float tolerance, double3* point,
                         int first, int end);
    virtual int pickBody(const ScreenProjectionState* pointer, float tolerance, double3* point,
                         int first, int end);
    // 17: the screen rectangle between two corners (x and y used) under a world-to-screen
    // matrix.
    virtual bool intersectsRect(const double3& corner0, const double3& corner1, const mat4& matrix);
    // 18: six planes (a, b, c, d) with outward normals.
    virtual bool intersectsFrustum(const double4* planes);
    // 19
    virtual Box bounds() const;
    // 20: plane 0 (x, -z), 1 (x, y), 2 (y, -z).
    virtual bool contains(const double3& point, uint8_t plane);
    // 21: keeps the kind bits of the flags, zeroes the box.
    virtual void reset();
    // 22
    virtual void update();
    // 23-26
    virtual Shape* asShape();
    virtual Label* asLabel();
    virtual GraphNode* asGraphNode();
    virtual GraphEdge* asGraphEdge();

    const Shape* asShape() const { return const_cast<Object*>(this)->asShape(); }
    const Label* asLabel() const { return const_cast<Object*>(this)->asLabel(); }
    const GraphNode* asGraphNode() const { return const_cast<Object*>(this)->asGraphNode(); }
    const GraphEdge* asGraphEdge() const { return const_cast<Object*>(this)->asGraphEdge(); }

    uint32_t kind() const { return flags & KindMask; }

    /**
     * A finite point to move, rotate or scale the object about: `position()` when it is finite,
     * else the centre of a shape's vertices (an empty or collinear polygon has no centroid),
     * else the box centre, else zero. Operations that turn objects about a point use it, so
     * that no vertex becomes NaN.
     */
    double3 pivot();

    /// Same as `position()` (the name the document model uses).
    const double3& getPosition() { return position(); }

    /**
     * Who hears of objects in an index whose picture changed, or that end (`ended`: the object is
     * in its destructor, the listener must only forget it): one listener for the process (null
     * for none), called on the main thread with the object and the user value given here.
     */
    using ChangeListener = void (*)(Object& object, bool ended, void* user);
    static void setChangeListener(ChangeListener listener, void* user);
    /// The user value of the listener now installed (null when none is).
    static void* changeListenerUser();
    /// Tells the listener that the object's picture changed, when it is in an index. The
    /// operations that move, reshape, copy or reset an object call it; code that writes an
    /// object's fields itself calls it (or `markChanged`) afterwards.
    void notifyChanged();
    /// Marks the derived data (box, centroid, triangles) stale and calls `notifyChanged`.
    void markChanged() {
        flags |= Changed;
        notifyChanged();
    }

protected:
    explicit Object(uint32_t kindBit) : flags(kindBit) {}
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
};

/// matrix x (point, 1), divided by w: how every plan object transforms its points.
filament::math::double3 TransformPoint(const filament::math::mat4& matrix,
                                       const filament::math::double3& point);

/// Adds an offset to the two vertices of an object's edge (found through `edgeIndices`) and
/// marks the object changed. An edge that does not resolve changes nothing; returns whether
/// anything moved.
bool TranslatePickedVertices(Object& object, int edge, const filament::math::double3& offset);

} // namespace Tarn::Plan
