#include "Tarn/Studio/IntegrationUI/Document/Asset.h"

#include <algorithm>
#include <vector>

#include "Tarn/Scene/Context.h"
#include "Tarn/Resource/LoaderAssimp.h"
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
    Release(mOwner, mLoading);
    mLoading = nullptr;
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
    if ((state & kAssetReloadDue) != 0 && mLoading != nullptr) {
        // A load of the file as it was: the reload starts afresh.
        Release(mOwner, mLoading);
        mLoading = nullptr;
    }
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
    if (resource != nullptr || mLoading != nullptr) {
        return resource;
    }
    ResourceRegistry* registry = context != nullptr ? context->getResourceRegistry() : nullptr;
    return FinishLoad(registry != nullptr ? registry->load(path.string()) : nullptr);
}

Resource* Asset::LoadResourceInBackground(Context* context) {
    if (resource != nullptr) {
        return resource;
    }
    if (mLoading == nullptr) {
        ResourceRegistry* registry = context != nullptr ? context->getResourceRegistry() : nullptr;
        const std::string file = path.string();
        // Models of Assimp's formats import in a process of their own, seconds for a large one;
        // the other loaders finish within their call and load at once, as they always have.
        if (registry == nullptr || dynamic_cast<LoaderAssimp*>(registry->findLoader(
                                           ResourceRegistry::extensionOf(file))) == nullptr) {
            return LoadResource(context);
        }
        mLoading = registry->loadAsync(file);
        if (mLoading == nullptr) {
            return FinishLoad(nullptr);
        }
    }
    if (mLoading->update() < 1.0f) {
        return nullptr;
    }
    Resource* loaded = mLoading;
    mLoading = nullptr;
    // A background load that failed ends without its model.
    if (loaded->getKind() == ResourceKind::MODEL && loaded->getAsset() == nullptr) {
        Release(mOwner, loaded);
        loaded = nullptr;
    }
    return FinishLoad(loaded);
}

Resource* Asset::FinishLoad(Resource* loaded) {
    resource = loaded;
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
