#include "Tarn/Scene/Camera.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Core/VectorAngle.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <math/mat3.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Tarn {

using namespace filament::math;

Camera::Camera(filament::Camera* camera) : mCamera(camera) { adoptComponent(); }

Camera::Camera(Context& context) : mContext(&context) {
    // The component is the engine's: Engine::destroy releases it with the context.
    const utils::Entity entity = context.getEntityManager()->create();
    mCamera = context.getEngine()->createCamera(entity);
    mOrigin = context.getWorldOrigin();
    adoptComponent();
}

Camera::Camera(Context& context, filament::Camera* camera) : mContext(&context), mCamera(camera) {
    mOrigin = context.getWorldOrigin();
    adoptComponent();
}

Camera::~Camera() = default;

void Camera::adoptComponent() {
    // Take the component's pose as it stands; our double matrix is the reference from now on.
    mModel = mat4(mCamera->getModelMatrix());
    pushModelMatrix(mModel);
    // Filament renders with an infinite far plane; re-install the finite culling projection
    // (with scaling and shift folded in) so that rendering and culling agree.
    // Filament applies its scaling and shift S on top of the installed matrix, so install
    // S^-1 * (S * P): the component then renders with exactly its culling projection.
    const double near = mCamera->getNear();
    const double far = mCamera->getCullingFar();
    const double4 scaling = mCamera->getScaling();
    const double2 shift = mCamera->getShift();
    mat4 projection = mCamera->getCullingProjectionMatrix();
    if (scaling.x != 0.0 && scaling.y != 0.0) {
        mat4 unscale; // S^-1 for S = [sx 0 0 hx; 0 sy 0 hy; 0 0 1 0; 0 0 0 1]
        unscale[0][0] = 1.0 / scaling.x;
        unscale[1][1] = 1.0 / scaling.y;
        // Filament applies a shift h as a clip-space offset of 2h.
        unscale[3][0] = -2.0 * shift.x / scaling.x;
        unscale[3][1] = -2.0 * shift.y / scaling.y;
        projection = unscale * projection;
    }
    mCamera->setCustomProjection(projection, near, far);
}

void Camera::pushModelMatrix(const mat4& model) {
    // Nodes are handed to Filament relative to the context's current origin: so is every pose.
    if (mContext) mOrigin = mContext->getWorldOrigin();
    mat4 shifted = model;
    shifted[3].xyz -= mOrigin;
    mCamera->setModelMatrix(mat4f(shifted));
}

void Camera::setModelMatrix(const mat4& model) {
    mModel = model;
    pushModelMatrix(mModel);
}

mat4 Camera::getModelMatrix() const { return mModel; }

void Camera::setCustomProjection(const mat4& projection, double near, double far) {
    mCamera->setCustomProjection(projection, near, far);
}

mat4 Camera::getProjectionMatrix() const {
    // This Filament keeps the scaling and the shift as one clip-space matrix S and already
    // returns the culling projection as S * P: the matrix the component culls and renders
    // with, so picking and unprojection agree with the picture.
    return mCamera->getCullingProjectionMatrix();
}

void Camera::setScaling(double2 scaling) { mCamera->setScaling(scaling); }

mat4 Camera::frustumMatrix(double l, double r, double b, double t, double n, double f) {
    mat4 m(0.0);
    m[0][0] = 2.0 * n / (r - l);
    m[1][1] = 2.0 * n / (t - b);
    m[2][0] = (r + l) / (r - l);
    m[2][1] = (t + b) / (t - b);
    m[2][2] = -(f + n) / (f - n);
    m[2][3] = -1.0;
    m[3][2] = -2.0 * f * n / (f - n);
    return m;
}

mat4 Camera::orthoMatrix(double l, double r, double b, double t, double n, double f) {
    mat4 m(0.0);
    m[0][0] = 2.0 / (r - l);
    m[1][1] = 2.0 / (t - b);
    m[2][2] = -2.0 / (f - n);
    m[3][0] = -(r + l) / (r - l);
    m[3][1] = -(t + b) / (t - b);
    m[3][2] = -(f + n) / (f - n);
    m[3][3] = 1.0;
    return m;
}

void Camera::setProjection(int kind, double left, double right, double bottom, double top,
                           double near, double far) {
    const mat4 m = kind == 0 ? frustumMatrix(left, right, bottom, top, near, far)
                             : orthoMatrix(left, right, bottom, top, near, far);
    setCustomProjection(m, near, far);
}

mat4 Camera::getInverseProjectionMatrix() const {
    return filament::Camera::inverseProjection(getProjectionMatrix());
}

bool Camera::isOrthographic() const { return getProjectionMatrix()[3][3] > 0.0; }

mat4 Camera::computeViewMatrix() const {
    const mat4 model = getModelMatrix();
    const mat3 rt = transpose(model.upperLeft());
    return mat4(rt, -(rt * model[3].xyz));
}

void Camera::applyModelMatrix() { pushModelMatrix(getModelMatrix()); }

double4 Camera::getScaling() const {
    const double4 s = mCamera->getScaling();
    return {s.x, s.y, 1.0, 1.0};
}

void Camera::setOrigin(const double3& origin) {
    mOrigin = origin;
    applyModelMatrix();
}

void Camera::frame(const double3& center, const double3& halfExtents, const float3* direction,
                   float factor) {
    if (!(factor > 0.0f)) {
        Logger::Instance().Log(LogLevel::Warning, "Camera::frame() -> factor must be positive : {}",
                               factor);
        return;
    }
    mat4 model = getModelMatrix();
    double3 right = normalize(model[0].xyz);
    double3 up = normalize(model[1].xyz);
    double3 back = normalize(model[2].xyz);

    if (direction && length(double3(*direction)) > 0.0) {
        // Turn about back x direction until the back axis points along the direction.
        const double3 target = normalize(double3(*direction));
        double3 axis = cross(back, target);
        double angle = UnsignedAngle(back, target);
        if (length(axis) < 1e-12) axis = up; // parallel: no turn, or half a turn about up
        const mat3 turn = mat3::rotation(angle, normalize(axis));
        right = turn * right;
        up = turn * up;
        back = turn * back;
    }

    // Extents of the box along the camera's right and up axes.
    const auto extentAlong = [&](const double3& axis) {
        return std::abs(halfExtents.x * axis.x) + std::abs(halfExtents.y * axis.y) +
               std::abs(halfExtents.z * axis.z);
    };
    const double ex = extentAlong(right);
    const double ey = extentAlong(up);

    // View size at unit distance from the frustum at the near plane.
    const mat4 p = getProjectionMatrix();
    const bool ortho = p[3][3] > 0.0;
    const double near = ortho ? (p[3][2] + 1.0) / p[2][2] : p[3][2] / (p[2][2] - 1.0);
    const double widthAtNear = ortho ? 2.0 / p[0][0] : 2.0 * near / p[0][0];
    const double heightAtNear = ortho ? 2.0 / p[1][1] : 2.0 * near / p[1][1];
    const double unitWidth = std::abs(widthAtNear / near);
    const double unitHeight = std::abs(heightAtNear / near);
    const double distance = std::max(2.0 * ex / unitWidth / factor, 2.0 * ey / unitHeight / factor);

    mat4 framed;
    framed[0] = double4(right, 0.0);
    framed[1] = double4(up, 0.0);
    framed[2] = double4(back, 0.0);
    framed[3] = double4(center + back * distance, 1.0);
    setModelMatrix(framed);
}

void Camera::frameNode(const Node& node, float factor) {
    const Box bounds = node.getLocalBounds();
    // The double world transform keeps framing exact far from the world origin.
    const mat4 world = node.getWorldTransform();
    const mat3 linear = world.upperLeft();
    mat3 absolute;
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) absolute[c][r] = std::abs(linear[c][r]);
    }
    const double3 center = (world * double4(bounds.center, 1.0)).xyz;
    frame(center, absolute * bounds.halfExtent, nullptr, factor);
}

} // namespace Tarn
