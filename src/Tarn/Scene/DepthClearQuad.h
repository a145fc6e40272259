#pragma once

#include "Tarn/Scene/Base.h"
#include "Tarn/Scene/RenderableHolder.h"

#include <filament/RenderableManager.h>

#include <cstddef>

namespace Tarn {

/**
 * The full-viewport quad that resets the depth under a renderable to the far plane without
 * changing the colour: added as the first primitive of a renderable (or of each canvas layer),
 * it makes that renderable's other primitives depth-tested against each other only, so that
 * they draw over the scene.
 *
 * One quad per context, made by the first user with the "depth_clear" material of the context's
 * material table and ended with the context (contexts do not share Filament engines).
 */
class DepthClearQuad : public Base {
public:
    /// The context's quad, made on first use; null without an engine.
    static DepthClearQuad* get(Context& context);
    ~DepthClearQuad() override;

    /// Adds the quad as primitive `index` of the builder (triangles over its six indices, the
    /// material's default instance, blend order = index).
    void addTo(filament::RenderableManager::Builder& builder, std::size_t index) const;

    const RenderableHolder& holder() const noexcept { return mHolder; }

private:
    explicit DepthClearQuad(Context& context);

    RenderableHolder mHolder;
};

} // namespace Tarn
