#include "Tarn/Studio/IntegrationUI/Document/Asset.h"

#include "Tarn/Context.h"
#include "Tarn/Resource.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

namespace Tarn::Studio::IntegrationUI {

namespace {
void Release(Project* owner, Resource* resource) {
    if (resource == nullptr) {
        return;
    }
    if (owner != nullptr && owner->context != nullptr) {
        owner->context->releaseResource(resource);
    } else {
        delete resource;   // what the context would do, without one
    }
}
} // namespace

Asset::~Asset() {
    Release(mOwner, resource);
    resource = nullptr;
}

bool Asset::hasIssue() const {
    return !isActive() || (state & kUnusableMask) != 0;
}

void Asset::notifyDependents() {
    if (mRecord != nullptr) {
        mRecord->Advance();
    }
}

void Asset::ReleaseResource() {
    if ((state & kAssetReloadDue) != 0 && resource != nullptr) {
        // The models made from the resource hold instances of it, which must go first.
        ModelItem::ReleaseModelsOf(mOwner, resource);
        Release(mOwner, resource);
        resource = nullptr;
        if (mRecord != nullptr) {
            mRecord->Advance();
        }
    }
    state &= ~kAssetReloadDue;
}

} // namespace Tarn::Studio::IntegrationUI
