#pragma once

#include "Tarn/Core/Box.h"
#include "Tarn/Scene/RenderableInstanceCollector.h"

#include <utils/Entity.h>

#include <cstddef>
#include <cstdint>

namespace filament {
class MaterialInstance;
} // namespace filament

namespace Tarn {

class Context;

/// One Filament renderable instance with its manager (null for an entity without a renderable;
/// the setters then do nothing and the queries answer empty values).
struct RenderableInstance {
    RenderableInstance(Context& context, utils::Entity entity);

    /// The renderable's axis-aligned box in double precision.
    Box getBounds() const;
    filament::MaterialInstance* getMaterialInstanceAt(std::size_t primitiveIndex) const;
    std::size_t getPrimitiveCount() const;
    bool isShadowCaster() const;
    bool isShadowReceiver() const;

    void setCastShadows(bool enable) const;
    void setReceiveShadows(bool enable) const;
    void setPriority(std::uint8_t priority) const;
    void setLayerMask(std::uint8_t select, std::uint8_t values) const;

    RenderableHandle instance;
    filament::RenderableManager* manager;
};

} // namespace Tarn
