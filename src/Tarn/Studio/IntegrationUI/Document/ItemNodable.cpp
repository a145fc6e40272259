/*
 * Gives an item its placement, visibility, bounds and picking through one scene node, which stays
 * null until CreateNode or SetNode supplies it. Most methods forward to that node and have a
 * fallback without it: identity matrices, zero rectangles or false. Moves read the node's local
 * matrix, change its translation column and write it back, while the world getters read the node's
 * world matrix. Without a node such a move is dropped, because setTransform has nowhere to store
 * it.
 */
#include "Tarn/Studio/IntegrationUI/Document/ItemNodable.h"

#include "Tarn/Core/Box.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/DrawListStyle.h"
#include "Tarn/Pick/OrientedBox.h"
#include "Tarn/Scene/ScreenProjectionState.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <algorithm>

namespace Tarn::Studio::IntegrationUI {

using namespace filament::math;

namespace {
template <typename T>
details::TVec3<T> TransformPoint(const details::TMat44<T>& m, const details::TVec3<T>& p) {
    // The division by w matters only for a projective matrix; an affine one leaves w at 1.
    const details::TVec4<T> q = m * details::TVec4<T>(p, T(1));
    return q.xyz / q.w;
}
} // namespace

ItemNodable::~ItemNodable() {
    if (mNode != nullptr) {
        // The node's own context deletes it only when it still holds it.
        mNode->destroy();
        mNode = nullptr;
    }
}

bool ItemNodable::CreateNode() {
    if (mNode == nullptr) {
        mNode = ItemNode::create(this);
        // The item may have been hidden before it had a node, when setHidden could change only the
        // state, so the new node catches up here.
        if (mNode != nullptr && (state & kHidden) != 0) {
            mNode->setHidden(true);
        }
    }
    return mNode != nullptr;
}

bool ItemNodable::setHidden(bool hidden) {
    const bool changed = Statable::setHidden(hidden);
    if (mNode != nullptr) {
        // Reads the state back instead of passing the argument on, so the node follows what
        // Statable::setHidden actually settled on.
        mNode->setHidden((state & kHidden) != 0);
    }
    return changed;
}

float3 ItemNodable::worldPositionF() const { return worldTransformF()[3].xyz; }

double3 ItemNodable::worldPosition() const { return worldTransform()[3].xyz; }

float3 ItemNodable::worldCenterF() const {
    if (mNode == nullptr) {
        return worldPositionF();
    }
    const Box bounds = mNode->getLocalBounds();
    // The box centre is in the node's frame. With a pure translation of (10, 0, 5) and a centre of
    // (0, 1, 0), the result is (10, 1, 5).
    return TransformPoint(worldTransformF(), float3(bounds.center));
}

double3 ItemNodable::worldCenter() const {
    if (mNode == nullptr) {
        return worldPosition();
    }
    const Box bounds = mNode->getLocalBounds();
    return TransformPoint(worldTransform(), bounds.center);
}

void ItemNodable::transformCoordinates(const CoordinateTransform& convert) {
    // The stored coordinate is the local position: the world transform is only brought up to
    // date once per frame and includes the parents' placement (a stage's elevation).
    double3 position = transform()[3].xyz;
    convert(position);
    setPosition(position);
}

void ItemNodable::setTransform(const mat4& transform) {
    if (mNode != nullptr) {
        mNode->setTransform(transform);
    }
}

void ItemNodable::setTransformF(const mat4f& transform) {
    if (mNode != nullptr) {
        mNode->setTransformF(transform);
    }
}

mat4f ItemNodable::transformF() const {
    return mNode != nullptr ? mNode->getTransformF() : mat4f();
}

mat4 ItemNodable::transform() const { return mNode != nullptr ? mNode->getTransform() : mat4(); }

mat4f ItemNodable::worldTransformF() const {
    return mNode != nullptr ? mNode->getWorldTransformF() : mat4f();
}

mat4 ItemNodable::worldTransform() const {
    return mNode != nullptr ? mNode->getWorldTransform() : mat4();
}

void ItemNodable::translate(const double3& offset) {
    mat4 m = transform();
    // The offset is added along the parent's axes: the item's own rotation and scale do not affect
    // it and stay as they are.
    m[3].xyz += offset;
    setTransform(m);
}

void ItemNodable::translateF(const float3& offset) {
    // The whole matrix is read and written in single precision here. At a coordinate of 10,000,000
    // neighbouring floats are 1 apart, so an offset of 0.25 is lost; translate keeps it.
    mat4f m = transformF();
    m[3].xyz += offset;
    setTransformF(m);
}

void ItemNodable::setPosition(const double3& position) {
    mat4 m = transform();
    m[3].xyz = position;
    setTransform(m);
}

void ItemNodable::setPositionF(const float3& position) {
    mat4f m = transformF();
    m[3].xyz = position;
    setTransformF(m);
}

bool ItemNodable::isNodeActive() const { return mNode != nullptr && mNode->isActive(); }

bool ItemNodable::setNodeActive(bool active) {
    if (mNode == nullptr || mNode->isActive() == active) {
        return false;
    }
    mNode->setActive(active);
    mNode->addFlags(Base::FLAG_TRANSFORM_CHANGED);
    return true;
}

void ItemNodable::drawLinkMarker(DrawList& list, std::uint32_t flags) {
    // The low 24 bits are compared as one value, so bits above them do not disturb the test. Other
    // modes return before the base class draws its marker too.
    const std::uint32_t mode = flags & 0xFFFFFFu;
    if (mode != kLinkCandidate && mode != kLinkLinked) return;
    if (mNode != nullptr) {
        const std::int32_t drawn = list.style().getInt(DrawListStyle::drawFlags);
        // The style's existing draw flags are kept and 2 is added to them. pushed sums what the
        // push calls return, so that popStyle restores the caller's style.
        int pushed = list.pushStyleInt(DrawListStyle::drawFlags, drawn | 2);
        pushed += list.pushStyleFloat(DrawListStyle::lineWidth, 0.75f);
        pushed += list.pushStyleColor(DrawListStyle::lineColor,
                                      (flags & kLinkHovered) != 0 ? 0x80FFFFFFu : 0x40FFFFFFu);
        list.drawOrientedBox(mNode->getOrientedVolume(worldTransform()));
        list.popStyle(pushed);
    }
    Locatable::drawLinkMarker(list, flags);
}

Box ItemNodable::localBounds() const { return Box{}; }

ProjectedRect ItemNodable::worldBounds(const mat4& viewProjection, const mat4* volume) const {
    // The qualified call bypasses virtual dispatch. ItemNode::getWorldBounds calls this method, so
    // a plain call would recurse without end; the same holds for hitTest in pickTest.
    return mNode != nullptr ? mNode->Node::getWorldBounds(viewProjection, volume) : ProjectedRect{};
}

bool ItemNodable::pickTest(PickContext& context, const mat4* volume, float* distance) {
    return mNode != nullptr && mNode->Node::hitTest(&context, volume, distance);
}

bool ItemNodable::hitBox(const PickRay& ray, const OrientedBox* box, float* distance) {
    if (box == nullptr) {
        return false;
    }
    return intersectRayBox(*box, ray.shifted.start, ray.shifted.direction, distance,
                           &ray.viewState.origin);
}

bool ItemNodable::isInView(const ScreenProjectionState& pick) {
    constexpr double kEpsilon = 1e-4;
    const ProjectedRect r = worldBounds(pick.ray().viewState.viewProjection, nullptr);
    const ProjectedRect view{-1.0, -1.0, 2.0, 2.0, 0.0};
    // Also turns away the all-zero rectangle that an item without a node reports.
    if (r.width < kEpsilon || r.height < kEpsilon) {
        return false;
    }
    // On each axis, the smaller of the two ends must reach the larger of the two starts, give or
    // take the epsilon. With r.x = 0.9 and a width of 0.5 that is 1.0 against 0.9, which overlaps;
    // with r.x = 1.2 it is 1.0 against 1.2, which does not.
    return std::min(r.x + r.width, view.x + view.width) + kEpsilon >= std::max(r.x, view.x) &&
           std::min(r.y + r.height, view.y + view.height) + kEpsilon >= std::max(r.y, view.y);
}

bool ItemNodable::isInRect(const double2& min, const double2& max, const mat4& matrix) {
    // Without this check the all-zero rectangle would count as inside any selection that encloses
    // the origin.
    if (mNode == nullptr) {
        return false;
    }
    const ProjectedRect r = worldBounds(matrix, nullptr);
    return r.x > min.x && r.x < max.x && r.y > min.y && r.y < max.y;
}

} // namespace Tarn::Studio::IntegrationUI
