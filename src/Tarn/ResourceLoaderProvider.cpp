/*
 * Maps a configured loader name to a loader class and its file extensions in the context's
 * registry.
 */
#include "Tarn/ResourceLoaderProvider.h"

#include "Tarn/Context.h"
#include "Tarn/LoaderGLTF.h"
#include "Tarn/LoaderImage.h"
#include "Tarn/LoaderKTX.h"
#include "Tarn/ResourceRegistry.h"

namespace Tarn {

bool ResourceLoaderProvider::makeLoader(const std::string& name, Context& context) {
    ResourceRegistry* registry = context.getResourceRegistry();
    // Without a registry every name fails, even one the base would handle.
    if (!registry) return false;
    if (name == "KTX") {
        registry->registerLoader<LoaderKTX>({"ktx"}, context);
    } else if (name == "GLTF") {
        registry->registerLoader<LoaderGLTF>({"gltf", "glb"}, context);
    } else if (name == "Image") {
        registry->registerLoader<LoaderImage>({"jpg", "jpeg", "png"}, context);
    } else {
        // Names match exactly, so "ktx" in lower case ends up here.
        return ApplicationConfigProvider::makeLoader(name, context);
    }
    return true;
}

} // namespace Tarn
