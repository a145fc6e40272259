/*
 * Keeps a scene model in step with a watched asset reference. update() polls the reference and, on
 * a change or while a load runs, has RebuildModel() fetch the asset's resource and build a model
 * over one instance of it; shadow switches then pass from the pending bits to the renderables.
 * mShownResource records which resource the model was made from, so it is set and cleared along
 * with mModel and lets ReleaseModelsOf() find the items to empty. cloneItem() makes a second item
 * from the same asset and carries the settings over.
 */
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Resource/Model.h"
#include "Tarn/Scene/RenderableInstanceCollector.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/CreateItemFromAsset.h"
#include "Tarn/Studio/IntegrationUI/Document/CreateItemInLayer.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

namespace Tarn::Studio::IntegrationUI {

ModelItem::~ModelItem() { DestroyModel(); }

void ModelItem::initialize() { CreateAssetItemNode(); }

void ModelItem::DestroyModel() {
    if (mModel != nullptr) {
        mModel->destroy(); // the model releases its instance resource
        mModel = nullptr;
    }
    // Cleared with the model, so that the comparison in RebuildModel() cannot match a resource
    // that has since been released.
    mShownResource = nullptr;
}

void ModelItem::RebuildModel() {
    if (!IsAssetUsable()) {
        DestroyModel();
        return;
    }
    Asset* asset = assetReference.asset;
    // The same resource is already on show: the model stays, and the shadow bits are not raised
    // again.
    if (asset->resource != nullptr && mModel != nullptr && mShownResource == asset->resource) {
        return;
    }
    DestroyModel();
    Context* context = EngineContext();
    // The model imports in the background: the item shows nothing until it is there, and the
    // editor goes on drawing.
    Resource* resource = context != nullptr ? asset->LoadResourceInBackground(context) : nullptr;
    // A null resource has two meanings: still loading, which sets the flag that makes the next
    // update() call this method again, or failed, which ends below with no model and no retry
    // until the reference reports a change.
    if (resource == nullptr && asset->IsLoading()) {
        mAwaitingModel = true;
        RequestVisit(); // asked again at the next frame
        return;
    }
    if (resource == nullptr || context == nullptr) {
        return;
    }
    Resource* instance = nullptr;
    if (resource->createInstances(&instance, 1) != 1) {
        instance = nullptr;
    }
    mModel = instance != nullptr ? Model::create(*context, instance) : nullptr;
    if (mModel == nullptr) {
        Logger::Instance().Log(LogLevel::Warning, "ModelItem::update() -> not a model : {}",
                               asset->path.string());
        context->releaseResource(instance);
        return;
    }
    mShownResource = resource;
    mModel->refresh();
    // A new model knows nothing of the item's switches. update() tests these bits after this
    // method returns, so they reach the model in the same pass.
    pending |= kPendingCastShadows | kPendingReceiveShadows;
}

void ModelItem::update() {
    const bool changed = assetReference.pollChanged();
    if (changed || mAwaitingModel) {
        // Cleared before the call, because RebuildModel() sets it again when the load is still
        // running.
        mAwaitingModel = false;
        RebuildModel();
    }
    // Leaving here keeps the pending shadow bits set, so an edit made while nothing is shown is
    // not lost.
    if (mModel == nullptr) {
        return;
    }
    if (assetReference.isValid()) {
        AttachUnderItemNode(mModel, true);
    }
    if (Consume(kPendingCastShadows)) {
        RenderableInstanceCollector::collect(*mModel, true).setCastShadows(isShadowCaster);
    }
    if (Consume(kPendingReceiveShadows)) {
        RenderableInstanceCollector::collect(*mModel, true).setReceiveShadows(isShadowReceiver);
    }
    Consume(kPendingInteractable);
}

Box ModelItem::localBounds() const { return mModel != nullptr ? mModel->getLocalBounds() : Box{}; }

void ModelItem::ReleaseModelsOf(Project* project, const Resource* resource) {
    if (project == nullptr || resource == nullptr) {
        return;
    }
    const auto* items = project->changes.Objects(typeid(ModelItem));
    if (items == nullptr) {
        return;
    }
    for (Statable* object : *items) {
        auto* item = static_cast<ModelItem*>(object);
        if (item->mShownResource == resource) {
            item->DestroyModel();
            // Rebuilt at the item's next update, from whatever the asset then holds.
            item->assetReference.flags |= AssetReference::kRefreshForced;
            item->RequestVisit();
        }
    }
}

} // namespace Tarn::Studio::IntegrationUI

namespace Tarn::Studio::IntegrationUI {

Identifiable* ModelItemTypeFactory::cloneItem(Identifiable& source, Layer* layer,
                                              const std::string& name) const {
    ModelItem* original = source.asModelItem();
    Layer* target = CloneTargetLayer(source, layer);
    // Tested before anything is created, so that a refused copy leaves no item behind.
    if (original == nullptr || target == nullptr || !original->assetReference.isValid()) {
        return nullptr;
    }
    Asset* asset = original->assetReference.asset;
    Item* created = CreateItemFromAssetAndSelect(asset, target);
    ModelItem* copy = created != nullptr ? created->asModelItem() : nullptr;
    if (copy == nullptr) {
        return nullptr;
    }
    copy->SetName(!name.empty()                  ? name
                  : !original->GetName().empty() ? original->GetName()
                                                 : asset->GetName());
    if (original->node() != nullptr) {
        copy->setTransformF(original->node()->getTransformF());
    }
    copy->autoRotate = original->autoRotate;
    copy->isShadowCaster = original->isShadowCaster;
    copy->isShadowReceiver = original->isShadowReceiver;
    copy->isInteractable = original->isInteractable;
    // The fields above are written directly, which by itself reaches no renderable; these bits
    // make the copy's update() apply them.
    copy->pending |= ModelItem::kPendingCastShadows | ModelItem::kPendingReceiveShadows |
                     ModelItem::kPendingInteractable;
    return copy;
}

} // namespace Tarn::Studio::IntegrationUI
