#pragma once

#include "Tarn/Scene/Base.h"
#include "Tarn/Scene/LightEntity.h"

namespace Tarn {

class Context;

/**
 * A light engine object (engine type 32): a Filament light entity of type sun or directional
 * that scenes show through Scene::setLight. The light component and its entity end with it;
 * take it out of its scene (Scene::setLight(nullptr)) before destroying it.
 */
class Light : public Base, public LightEntity {
public:
    /// sun: a sun light (with its disc and halo), else a plain directional light; castLight:
    /// whether it lights the scene at all.
    Light(Context& context, bool sun, bool castLight);
    ~Light() override;
};

/// A new light for the context (see Light).
Light* createLight(Context& context, bool sun, bool castLight);

} // namespace Tarn
