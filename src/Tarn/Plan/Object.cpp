/*
 * Supplies the default behaviour of plan objects and the route by which changes reach the one
 * process-wide listener. Kinds override what applies to them; the defaults treat the box centre as
 * the only vertex, have no edges and fail the pick tests. Edits end in notifyChanged, which stays
 * silent for objects outside an index.
 */
#include "Tarn/Plan/Object.h"

#include "Tarn/Plan/Shape.h"

#include <cmath>

#include <math/mat4.h>
#include <math/vec4.h>

namespace Tarn::Plan {

using filament::math::double3;

namespace {

bool isFinite(const double3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

struct Listener {
    Object::ChangeListener call = nullptr;
    void* user = nullptr;
};

// A function-local static is built on first use, so it is ready however early an object asks for
// it.
Listener& TheListener() {
    static Listener listener;
    return listener;
}

} // namespace

void Object::setChangeListener(ChangeListener listener, void* user) {
    TheListener() = {listener, user};
}

void* Object::changeListenerUser() { return TheListener().user; }

void Object::notifyChanged() {
    const Listener& listener = TheListener();
    if (indexSlot.value != 0 && listener.call != nullptr)
        listener.call(*this, false, listener.user);
}

double3 TransformPoint(const filament::math::mat4& matrix, const double3& point) {
    const filament::math::double4 p = matrix * filament::math::double4(point, 1.0);
    // The division matters for projective matrices: a product of (4, 2, 6, 2) becomes (2, 1, 3).
    return p.xyz / p.w;
}

Object::~Object() {
    // The derived parts are already destroyed here, so the listener may use the object's identity
    // but not its kind-specific data.
    const Listener& listener = TheListener();
    if (indexSlot.value != 0 && listener.call != nullptr) listener.call(*this, true, listener.user);
}

void Object::copyFrom(const Object&) {}

void Object::translate(const double3&) {}

void Object::transformVertices(const VertexCallback&) {}

void Object::transform(const mat4&) {}

// With the pivot at (2, 0, 0), a target of (5, 0, 0) translates by (3, 0, 0), so the pivot lands
// on the target.
void Object::setPosition(const double3& point) { translate(point - pivot()); }

bool Object::setElevation(double value) {
    if (value == elevation) {
        return false;
    }
    elevation = value;
    notifyChanged();
    return true;
}

const double3& Object::position() { return box.center; }

double3& Object::vertex(int) { return box.center; }

const double3& Object::vertex(int) const { return box.center; }

int Object::vertexCount() const { return 1; }

std::pair<double3, double3> Object::edge(int) { return {double3(0.0), double3(0.0)}; }

bool Object::edgePoints(int, double3&, double3&) { return false; }

bool Object::edgeIndices(int, int&, int&) { return false; }

int Object::pickVertex(const ScreenProjectionState*, float, double3*, int, int) { return -1; }

int Object::pickEdge(const ScreenProjectionState*, float, double3*, int, int) { return -1; }

int Object::pickBody(const ScreenProjectionState*, float, double3*, int, int) { return -1; }

bool Object::intersectsRect(const double3&, const double3&, const mat4&) { return false; }

bool Object::intersectsFrustum(const double4*) { return false; }

Box Object::bounds() const { return box; }

bool Object::contains(const double3&, uint8_t) { return false; }

void Object::reset() {
    // Drops selection, drag and ownership bits; the index slot is kept, so the notification below
    // still reaches the listener.
    flags &= KindMask;
    box = Box{};
    notifyChanged();
}

void Object::update() {}

Shape* Object::asShape() { return nullptr; }

Label* Object::asLabel() { return nullptr; }

GraphNode* Object::asGraphNode() { return nullptr; }

GraphEdge* Object::asGraphEdge() { return nullptr; }

double3 Object::pivot() {
    const double3 p = position();
    if (isFinite(p)) {
        return p;
    }
    if (const Shape* shape = asShape()) {
        const double3 center = shape->vertexCenter();
        if (isFinite(center)) {
            return center;
        }
    }
    const double3 center = bounds().center;
    return isFinite(center) ? center : double3(0.0);
}

bool TranslatePickedVertices(Object& object, int edge, const double3& offset) {
    int i = -1;
    int j = -1;
    if (!object.edgeIndices(edge, i, j)) {
        return false;
    }
    object.vertex(i) += offset;
    // An edge whose two ends are the same vertex would otherwise move by twice the offset.
    if (j != i) {
        object.vertex(j) += offset;
    }
    object.markChanged();
    return true;
}

} // namespace Tarn::Plan
