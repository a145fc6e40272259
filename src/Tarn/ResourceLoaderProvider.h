#pragma once

#include "Tarn/ApplicationConfigProvider.h"

namespace Tarn {

/**
 * The configuration provider of programs that load textures and models: the loader names
 * "KTX" ("ktx"), "GLTF" ("gltf", "glb") and "Image" ("jpg", "jpeg", "png") register their
 * loaders with the context's resource registry; other names go to the base.
 */
class ResourceLoaderProvider : public ApplicationConfigProvider {
public:
    bool makeLoader(const std::string& name, Context& context) override;
};

} // namespace Tarn
