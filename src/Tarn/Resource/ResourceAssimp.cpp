#include "Tarn/Resource/ResourceAssimp.h"

#include "Tarn/Resource/AssimpConverter.h"
#include "Tarn/Resource/LoaderAssimp.h"
#include "Tarn/Resource/ModelAsset.h"
#include "Tarn/Resource/ResourceAssimpInstance.h"

#include <utility>

namespace Tarn {

ResourceAssimp::ResourceAssimp(LoaderAssimpShared* shared)
    : ModelResource(nullptr), mShared(shared),
      mConverter(std::make_unique<AssimpConverter>(*shared->context)) {}

ResourceAssimp::~ResourceAssimp() {
    // An import still running is cancelled (its child killed) before anything else goes.
    mImport.reset();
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

bool ResourceAssimp::convert(const AssimpLoadRequest& request,
                             AssimpConverter::ImportedScene imported) {
    if (!mConverter) return false;
    mFlags |= CONVERTER_PRESENT;
    if (!mConverter->convertScene(request, std::move(imported))) return false;
    delete mAsset;
    mAsset = mConverter->takeAsset();
    return true;
}

void ResourceAssimp::startImport(const AssimpLoadRequest& request) {
    mRequest = request;
    mRequest.data = nullptr; // the import keeps its own copy of the bytes
    mRequest.size = request.size;
    mFlags |= LOADING;
    mImport = AssimpImportCheck::start(request);
}

void ResourceAssimp::finishImport() {
    AssimpImportCheck::Outcome outcome = mImport->take();
    mImport.reset();
    mFlags &= ~LOADING;
    if (outcome.verdict != AssimpImportCheck::Verdict::Imports ||
        !convert(mRequest, std::move(outcome.imported))) {
        // No asset: the converter (and the empty asset in it) goes, and the load has ended.
        mFlags |= CONVERTER_PRESENT;
    }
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
    if (mFlags & LOADING) {
        if (!mImport || !mImport->done()) return 0.0f;
        finishImport();
    }
    if (!mConverter) return getProgress();
    return releaseConverter() ? 1.0f : 0.0f;
}

Resource* ResourceAssimp::makeInstance(std::size_t index) {
    return new ResourceAssimpInstance(this, index);
}

} // namespace Tarn
