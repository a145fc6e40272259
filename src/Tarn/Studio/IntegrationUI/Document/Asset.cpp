#include "Tarn/Studio/IntegrationUI/Document/Asset.h"

#include <algorithm>
#include <vector>

#include "Tarn/Scene/Context.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Resource/ResourceRegistry.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

namespace Tarn::Studio::IntegrationUI {

namespace {
std::vector<Asset::ResourceReleaseListener>& ReleaseListeners() {
    static std::vector<Asset::ResourceReleaseListener> listeners;
    return listeners;
}

void Release(Project* owner, Resource* resource) {
    if (resource == nullptr) {
        return;
    }
    if (owner != nullptr && owner->context != nullptr) {
        owner->context->releaseResource(resource);
    } else {
        delete resource; // what the context would do, without one
    }
}
} // namespace

Asset::~Asset() {
    Release(mOwner, resource);
    resource = nullptr;
}

bool Asset::hasIssue() const { return !isActive() || (state & kUnusableMask) != 0; }

void Asset::notifyDependents() {
    if (mRecord != nullptr) {
        mRecord->Advance();
    }
}

void Asset::ReleaseResource() {
    if ((state & kAssetReloadDue) != 0 && resource != nullptr) {
        // The models made from the resource hold instances of it, which must go first.
        ModelItem::ReleaseModelsOf(mOwner, resource);
        for (ResourceReleaseListener listener : ReleaseListeners()) {
            listener(mOwner, resource);
        }
        Release(mOwner, resource);
        resource = nullptr;
        if (mRecord != nullptr) {
            mRecord->Advance();
        }
    }
    state &= ~kAssetReloadDue;
}

void Asset::AddResourceReleaseListener(ResourceReleaseListener listener) {
    auto& listeners = ReleaseListeners();
    if (listener != nullptr &&
        std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) {
        listeners.push_back(listener);
    }
}

Resource* Asset::LoadResource(Context* context) {
    if (resource != nullptr) {
        return resource;
    }
    ResourceRegistry* registry = context != nullptr ? context->getResourceRegistry() : nullptr;
    if (registry != nullptr) {
        resource = registry->load(path.string());
    }
    if (resource == nullptr) {
        Logger::Instance().Log(LogLevel::Warning, "Asset::LoadResource() -> cannot load : {}",
                               path.string());
        SetStateBit(false);
    }
    if (ReferenceInfo* record = GetRecord()) {
        record->Advance();
    }
    return resource;
}

} // namespace Tarn::Studio::IntegrationUI
