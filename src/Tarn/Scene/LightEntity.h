#pragma once

#include <utils/Entity.h>

namespace Tarn {

/// A light's Filament entity. Scenes add it to their Filament scene (Scene::setLight).
struct LightEntity {
    utils::Entity entity;
};

} // namespace Tarn
