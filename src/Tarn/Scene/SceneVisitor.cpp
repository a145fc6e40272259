#include "Tarn/Scene/SceneVisitor.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Core/VectorAngle.h"

#include <math/mat3.h>
#include <math/quat.h>

#include <cmath>
#include <algorithm>

namespace Tarn {

using namespace filament::math;

namespace {

constexpr double kEpsilon = 1e-4;

// The rotation that turns a node toward the camera, from the camera's pose (camera to world).
mat3 FacingRotation(std::uint64_t flags, const mat4& camera) {
    const double3 back = camera[2].xyz; // the camera's backward axis in world space
    const double3 up = camera[1].xyz;
    if (flags & Base::FLAG_FACING_Y) {
        double3 v = normalize(back);
        // Looking straight down (or up) the Y axis: the camera's up axis gives the direction.
        if (std::abs(v.y - 1.0) < kEpsilon) v = normalize(-up);
        else if (std::abs(v.y + 1.0) < kEpsilon) v = normalize(up);
        v.y = 0.0;
        v = normalize(v);
        return mat3::rotation(SignedAngle({0, 0, 1}, v, {0, 1, 0}), double3(0, 1, 0));
    }
    if (flags & Base::FLAG_FACING_Z) {
        double3 v = normalize(back);
        if (std::abs(v.z - 1.0) < kEpsilon) v = normalize(-up);
        else if (std::abs(v.z + 1.0) < kEpsilon) v = normalize(up);
        v.z = 0.0;
        v = normalize(v);
        return mat3::rotation(SignedAngle({0, -1, 0}, v, {0, 0, 1}), double3(0, 0, 1));
    }
    if (flags & Base::FLAG_FACING_FULL) {
        // Turn the node's -Z axis onto the camera's backward axis.
        const double3 forward{0, 0, -1};
        const double t = dot(forward, back);
        if (std::abs(t + 1.0) < kEpsilon) return mat3(double3(-1.0, 1.0, -1.0));
        if (std::abs(t - 1.0) < kEpsilon) return mat3();
        const double3 axis = normalize(cross(forward, back));
        const double theta = std::acos(std::clamp(t, -1.0, 1.0));
        const quat q(axis * std::sin(theta / 2.0), std::cos(theta / 2.0));
        return mat3(q);
    }
    return mat3(); // no facing any more: back to identity
}

} // namespace

SceneVisitor::SceneVisitor(Context& context)
    : SceneGraphVisitor(2, 0xFFFFFFFFu, 0), context(&context), table(context.getNodeTable()) {}

void SceneVisitor::begin(Screen& s) {
    visitedNodes.clear();
    visitedContent.clear();
    contentEntities.clear();
    visitedByType = true;
    lastTypeId = 0;
    screen = &s;
    viewCache.update(s);
    stampedInVisit = false;
    visitStamp = 0;
    const std::int32_t screenIndex = s.getScreenIndex();
    if (screenIndex >= 0) {
        const std::uint32_t bit = screenIndex < 16 ? (1u << screenIndex) : 0u;
        maskA = (maskA & ~0xFFFFu) | bit;
    }
    const std::int32_t groupIndex = s.getGroupIndex();
    if (groupIndex >= 0) {
        const std::uint32_t bit = groupIndex < 8 ? (1u << (16 + groupIndex)) : 0u;
        maskA = (maskA & ~0xFF0000u) | bit;
    }
    frameDelta = context->getFrameClock().delta;
}

void SceneVisitor::turnToCamera(Node& node, std::uint64_t flags, const mat4& camera) {
    const mat3 r = FacingRotation(flags, camera);
    // Turn the node in its parent's frame while its own rotation and scale still apply: it is
    // drawn as translation * R * L, so the node entity carries L^-1 * R * L.
    const mat3 l = node.getTransform().upperLeft();
    const double det = dot(l[0], cross(l[1], l[2]));
    const mat3 facing = std::abs(det) > 1e-300 ? inverse(l) * r * l : r;
    node.setFacingTransform(mat4(facing));
    node.clearFlags(Base::FLAG_FACING_DIRTY);
}

void SceneVisitor::appendContent(const utils::Entity* content, std::size_t count) {
    // Nodes show a few entities: appending them one by one is cheaper than a range insert.
    for (std::size_t i = 0; i < count; ++i) contentEntities.push_back(content[i]);
}

bool SceneVisitor::dropDestroyed() {
    const auto destroyed = [](const Node* node) { return node->hasFlags(Base::FLAG_DESTROYED); };
    if (std::none_of(visitedNodes.begin(), visitedNodes.end(), destroyed)) return false;
    visitedNodes.erase(std::remove_if(visitedNodes.begin(), visitedNodes.end(), destroyed),
                       visitedNodes.end());
    visitedContent.clear();
    contentEntities.clear();
    for (const Node* node : visitedNodes) {
        const auto start = std::uint32_t(contentEntities.size());
        visitedContent.push_back({start, appendContent(*node)});
    }
    return true;
}

void SceneVisitor::sortByType() {
    const std::size_t n = visitedNodes.size();
    mSortOrder.resize(n);
    for (std::size_t i = 0; i < n; ++i) mSortOrder[i] = std::uint32_t(i);
    const auto byType = [this](std::uint32_t a, std::uint32_t b) {
        return visitedNodes[a]->getTypeId() < visitedNodes[b]->getTypeId();
    };
    std::stable_sort(mSortOrder.begin(), mSortOrder.end(), byType);
    mSortedNodes.resize(n);
    mSortedContent.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        mSortedNodes[i] = visitedNodes[mSortOrder[i]];
        mSortedContent[i] = visitedContent[mSortOrder[i]];
    }
    visitedNodes.swap(mSortedNodes);
    visitedContent.swap(mSortedContent);
}

DrawList* SceneVisitor::getCanvas() const {
    return screen ? screen->getScene()->getCanvas() : nullptr;
}

Camera* SceneVisitor::getCamera() const { return screen ? screen->getCamera() : nullptr; }

} // namespace Tarn
