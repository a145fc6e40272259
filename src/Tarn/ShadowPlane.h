#pragma once

#include "Tarn/Base.h"

#include <utils/Entity.h>

#include <cstdint>

namespace Tarn {

class Camera;
class Context;
struct SceneVisitor;

/**
 * The shadow-receiving ground plane of a scene (an engine object of type 0). The scene holder
 * updates it in each pass with the pass's visitor and adds its entity to the Filament scene.
 *
 * This is what scenes need of it: the entity, made with the plane, and the per-pass update
 * hook, which the plane's geometry code fills.
 */
class ShadowPlane : public Base {
public:
    /// Plane orientations: the plane is perpendicular to Y or to Z.
    static constexpr std::uint8_t ORIENTATION_Y_UP = 0;
    static constexpr std::uint8_t ORIENTATION_Z_UP = 1;
    /// Bit of the change word: offset or orientation changed since the geometry was fitted.
    static constexpr std::uint32_t CHANGED = 0x1;

    explicit ShadowPlane(Context& context);
    ~ShadowPlane() override;

    /// A new plane for the context that follows the given camera's view.
    static ShadowPlane* create(Context& context, Camera* camera);

    /// Height of the plane along its up axis; marks the plane changed when it differs.
    void setOffset(float offset);
    void setOrientation(std::uint8_t orientation);
    float getOffset() const noexcept { return mOffset; }
    std::uint8_t getOrientation() const noexcept { return mOrientation; }
    std::uint32_t getChangeWord() const noexcept { return mChange; }
    Camera* getCamera() const noexcept { return mCamera; }

    /// Fits the plane to the view of the visitor's current screen.
    virtual void update(SceneVisitor& visitor);

    utils::Entity getEntity() const noexcept { return mEntity; }

protected:
    utils::Entity mEntity;
    Camera* mCamera = nullptr; // not owned
    float mOffset = -0.05f;
    std::uint8_t mOrientation = ORIENTATION_Y_UP;
    std::uint32_t mChange = 0;
};

} // namespace Tarn
