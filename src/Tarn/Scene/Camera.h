#pragma once

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>

namespace filament {
class Camera;
} // namespace filament

namespace Tarn {

class Context;
class Node;

/**
 * The engine's camera: a thin, polymorphic wrapper over one Filament camera component.
 *
 * Matrices are double precision, column-major ([c][r], translation in column 3) with OpenGL clip
 * space. Filament 1.9 keeps camera poses in single precision, so the camera keeps its double
 * model matrix itself and hands Filament the pose relative to a world origin (see setOrigin):
 * a camera 1,000 km from the origin still sees its surroundings to the millimetre.
 *
 * The Filament component is not owned: the engine context destroys the components it created
 * when it ends, so a manipulator can be built over the component of the camera it replaces.
 */
class Camera {
public:
    /// Wraps an existing component and re-installs its culling projection (finite far plane)
    /// as its rendering projection.
    explicit Camera(filament::Camera* camera);
    /// Creates a new entity with a camera component on the context's engine, then as above.
    /// Poses are handed to Filament relative to the context's world origin.
    explicit Camera(Context& context);
    /// Wraps an existing component (as the first constructor) whose poses follow the context's
    /// world origin (as the second): a manipulator built over a screen's camera component.
    Camera(Context& context, filament::Camera* camera);
    virtual ~Camera();

    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    /// The camera pose (camera to world, rigid; the camera looks along its -Z axis).
    virtual void setModelMatrix(const filament::math::mat4& model);
    virtual filament::math::mat4 getModelMatrix() const;
    /// Installs a projection for rendering and culling; Filament keeps near and far as floats.
    virtual void setCustomProjection(const filament::math::mat4& projection, double near,
                                     double far);
    /// The culling projection with the camera's scaling and shift applied.
    virtual filament::math::mat4 getProjectionMatrix() const;
    virtual void setScaling(filament::math::double2 scaling);
    /// Keeps the orientation (turned first so that its back axis becomes *direction when
    /// given) and moves the eye back from the box center until the box fills the view, divided
    /// by factor.
    virtual void frame(const filament::math::double3& center,
                       const filament::math::double3& halfExtents,
                       const filament::math::float3* direction, float factor);

    /// glFrustum (kind 0) or glOrtho (any other kind) from frustum extents.
    void setProjection(int kind, double left, double right, double bottom, double top, double near,
                       double far);
    /// The closed-form inverse of getProjectionMatrix.
    filament::math::mat4 getInverseProjectionMatrix() const;
    /// True when element [3][3] of the projection is greater than 0.
    bool isOrthographic() const;
    /// The rigid inverse of getModelMatrix.
    filament::math::mat4 computeViewMatrix() const;
    /// Pushes the (virtual) model matrix to the Filament component.
    void applyModelMatrix();
    /// The component's scaling as (x, y, 1, 1).
    filament::math::double4 getScaling() const;
    /// Frames a node's local bounds carried into world space by its world transform (as of the
    /// last Context::commitTransforms).
    void frameNode(const Node& node, float factor);

    /// The world point that Filament's origin stands for. Filament receives every pose of
    /// this camera relative to it. A camera made with a context follows the context's world
    /// origin whenever it hands Filament a pose (setModelMatrix, applyModelMatrix).
    void setOrigin(const filament::math::double3& origin);
    const filament::math::double3& getOrigin() const { return mOrigin; }

    filament::Camera* getFilamentCamera() const { return mCamera; }

    /// The projection matrices that setProjection builds.
    static filament::math::mat4 frustumMatrix(double left, double right, double bottom, double top,
                                              double near, double far);
    static filament::math::mat4 orthoMatrix(double left, double right, double bottom, double top,
                                            double near, double far);

protected:
    /// Hands a pose to the Filament component as a float matrix relative to the origin.
    void pushModelMatrix(const filament::math::mat4& model);

private:
    void adoptComponent();

    Context* mContext = nullptr;         // not owned; null over a bare component
    filament::Camera* mCamera = nullptr; // not owned
    filament::math::mat4 mModel;         // the pose in double precision
    filament::math::double3 mOrigin{0.0};
};

} // namespace Tarn
