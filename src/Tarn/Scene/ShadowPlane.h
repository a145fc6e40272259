#pragma once

#include "Tarn/Scene/Base.h"
#include "Tarn/Scene/RenderableHolder.h"

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>
#include <utils/Entity.h>

#include <cstdint>
#include <vector>

namespace Tarn {

class Camera;
class Context;
struct SceneVisitor;

/// One vertex of the shadow plane's quad (28 bytes: position, UV, packed tangent frame).
struct ShadowPlaneVertex {
    filament::math::float3 position;
    filament::math::float2 uv;
    std::int16_t tangents[4];
};
static_assert(sizeof(ShadowPlaneVertex) == 28, "the plane's vertex stride is 28 bytes");

/**
 * The shadow-receiving ground plane of a scene (an engine object of type 0): a quad on the plane
 * where the up coordinate equals the offset, rebuilt in every update so that it covers exactly
 * the part of that plane the screen's camera sees. It draws with the "::shadow_plane" material
 * (transparent, unlit, multiplied by the shadow): black with alpha "shadowStrength" where in
 * shadow, transparent elsewhere. It receives shadows and casts none.
 *
 * The scene updates it in each pass with the pass's visitor and adds its entity to the Filament
 * scene. Main thread.
 */
class ShadowPlane : public Base {
public:
    /// Plane orientations: the plane is perpendicular to Y or to Z.
    static constexpr std::uint8_t ORIENTATION_Y_UP = 0;
    static constexpr std::uint8_t ORIENTATION_Z_UP = 1;
    /// Bit of the change word: offset or orientation changed since the geometry was fitted.
    static constexpr std::uint32_t CHANGED = 0x1;
    /// Name of the plane's material in the context's material map.
    static constexpr const char* kMaterialName = "::shadow_plane";

    explicit ShadowPlane(Context& context);
    ~ShadowPlane() override;

    /// A new plane for the context.
    static ShadowPlane* create(Context& context);
    /// The same; the camera is remembered for callers that ask for it.
    static ShadowPlane* create(Context& context, Camera* camera);

    /// Height of the plane along its up axis; marks the plane changed when it differs.
    void setOffset(float offset);
    void setOrientation(std::uint8_t orientation);
    float getOffset() const noexcept { return mOffset; }
    std::uint8_t getOrientation() const noexcept { return mOrientation; }
    bool isZUp() const noexcept { return mOrientation == ORIENTATION_Z_UP; }
    std::uint32_t getChangeWord() const noexcept { return mChange; }
    Camera* getCamera() const noexcept { return mCamera; }

    /// Fits the quad to the view of the visitor's current screen.
    virtual void update(SceneVisitor& visitor);
    /// Fits the quad to a clip-to-world matrix (normalised device coordinates to world).
    void fit(const filament::math::mat4f& clipToWorld);

    /// Sets "shadowStrength" on the plane's own material instance (the material's default
    /// instance keeps its 0.3).
    void setStrength(float strength);

    utils::Entity getEntity() const noexcept { return mRenderable.secondEntity; }
    const std::vector<ShadowPlaneVertex>& getVertices() const noexcept { return mVertices; }
    const RenderableHolder& getRenderable() const noexcept { return mRenderable; }

    /// The packed tangent frame of every vertex (tangent +X, bitangent -Z, normal +Y).
    static const std::int16_t* packedTangentFrame();

protected:
    RenderableHolder mRenderable;
    std::vector<ShadowPlaneVertex> mVertices;
    Camera* mCamera = nullptr; // not owned
    float mOffset = -0.05f;
    std::uint8_t mOrientation = ORIENTATION_Y_UP;
    std::uint32_t mChange = 0;
};

/// Rebuilds the four vertices of a plane of the given orientation and offset for the view of a
/// clip-to-world matrix (all in single precision).
void buildShadowPlaneVertices(bool zUp, float offset, const filament::math::mat4f& clipToWorld,
                              std::vector<ShadowPlaneVertex>& vertices);

} // namespace Tarn
