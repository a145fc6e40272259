#include "Tarn/Resource/ResourceAssimp.h"

#include "Tarn/Resource/AssimpConverter.h"
#include "Tarn/Resource/LoaderAssimp.h"
#include "Tarn/Resource/ModelAsset.h"
#include "Tarn/Resource/ResourceAssimpInstance.h"

namespace Tarn {

ResourceAssimp::ResourceAssimp(LoaderAssimpShared* shared)
    : ModelResource(nullptr), mShared(shared),
      mConverter(std::make_unique<AssimpConverter>(*shared->context)) {}

ResourceAssimp::~ResourceAssimp() {
    // The converter first: an asset still inside it goes with it.
    mConverter.reset();
}

bool ResourceAssimp::convert(const AssimpLoadRequest& request) {
    if (!mConverter) return false;
    mFlags |= CONVERTER_PRESENT;
    if (!mConverter->convert(request)) return false;
    delete mAsset;
    mAsset = mConverter->takeAsset();
    return true;
}

bool ResourceAssimp::releaseConverter() {
    if (!(mFlags & CONVERTER_PRESENT) || (mFlags & CONVERTER_RELEASED)) return false;
    mFlags = (mFlags & ~CONVERTER_PRESENT) | CONVERTER_RELEASED;
    mConverter.reset();
    return true;
}

float ResourceAssimp::getProgress() const {
    if (mFlags & CONVERTER_RELEASED) return 1.0f;
    if (!mConverter || (mFlags & LOADING)) return 0.0f;
    // Asking for progress completes the load: the converter is not needed any more.
    return const_cast<ResourceAssimp*>(this)->releaseConverter() ? 1.0f : 0.0f;
}

float ResourceAssimp::update() {
    if (mFlags & CONVERTER_RELEASED) return 1.0f;
    if (!mConverter) return getProgress();
    if (mFlags & LOADING) return 0.0f;
    return releaseConverter() ? 1.0f : 0.0f;
}

Resource* ResourceAssimp::makeInstance(std::size_t index) {
    return new ResourceAssimpInstance(this, index);
}

} // namespace Tarn
