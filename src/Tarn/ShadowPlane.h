#pragma once

#include "Tarn/Base.h"

#include <utils/Entity.h>

namespace Tarn {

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
    explicit ShadowPlane(Context& context);
    ~ShadowPlane() override;

    /// Fits the plane to the view of the visitor's current screen.
    virtual void update(SceneVisitor& visitor);

    utils::Entity getEntity() const noexcept { return mEntity; }

protected:
    utils::Entity mEntity;
};

} // namespace Tarn
