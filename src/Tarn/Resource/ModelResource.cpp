/*
 * Presents a loaded model and its instances as resources, answering queries from the ModelAsset or
 * ModelAssetInstance behind them and giving empty results when there is none. Instance resources
 * add themselves to the model's mLive list, so either side can be destroyed first. The share
 * options set on the model are copied into each instance resource when it is made, and decide
 * whether the model or the instance hands out an animator.
 */
#include "Tarn/Resource/ModelResource.h"

#include "Tarn/Core/Box.h"
#include "Tarn/Resource/ModelAsset.h"
#include "Tarn/Resource/ModelAssetInstance.h"
#include "Tarn/Resource/ModelResourceInstance.h"

#include <algorithm>
#include <cstring>

namespace Tarn {

namespace {

// An empty list gives a null pointer, which data() alone does not guarantee. The pointer refers to
// the list's own storage, so it holds only until that list changes or its owner dies.
template <typename T> const T* firstOf(const std::vector<T>& list) {
    return list.empty() ? nullptr : list.data();
}

} // namespace

ModelResource::ModelResource(ModelAsset* asset) : mAsset(asset) {}

ModelResource::~ModelResource() {
    // Instance resources still alive lose their parent; the asset takes their instances out of
    // use as it goes.
    for (ModelResourceInstance* instance : mLive) instance->mParent = nullptr;
    mLive.clear();
    delete mAsset;
}

utils::Entity ModelResource::getRootEntity() const {
    return mAsset ? mAsset->root : utils::Entity();
}

const utils::Entity* ModelResource::getEntities() const {
    return mAsset ? firstOf(mAsset->entities) : nullptr;
}

std::size_t ModelResource::getEntityCount() const { return mAsset ? mAsset->entities.size() : 0; }

const utils::Entity* ModelResource::getRenderables() const {
    return mAsset ? firstOf(mAsset->renderables) : nullptr;
}

std::size_t ModelResource::getRenderableCount() const {
    return mAsset ? mAsset->renderables.size() : 0;
}

bool ModelResource::getBoundingBox(Box& box) const {
    if (!mAsset) return false;
    box = mAsset->boundingBox;
    return true;
}

filament::MaterialInstance* const* ModelResource::getMaterialInstances() const {
    return mAsset ? firstOf(mAsset->materialInstances) : nullptr;
}

std::size_t ModelResource::getMaterialInstanceCount() const {
    return mAsset ? mAsset->materialInstances.size() : 0;
}

// The model's own animator is available while no instances were requested, or at any time under
// ANIMATOR_SHARE. Otherwise each instance supplies its own. Destroying an instance resource does
// not lower mInstanceCount, so the animator does not come back that way.
AnimatorImpl* ModelResource::getAnimator() const {
    if (!mAsset) return nullptr;
    return ((mFlags & ANIMATOR_SHARE) || mInstanceCount == 0) ? mAsset->animator : nullptr;
}

// The caller provides room for count pointers. Indices restart with each call: requests for 2 and
// then 3 instances add 5 to mInstanceCount but number them 0 to 1 and 0 to 2. The count rises
// before update() runs, so getAnimator already reflects the request there.
std::size_t ModelResource::createInstances(Resource** out, std::size_t count) {
    if (count == 0 || !out) return 0;
    mInstanceCount += count;
    update();
    for (std::size_t i = 0; i < count; ++i) out[i] = makeInstance(i);
    return count;
}

Resource* ModelResource::makeInstance(std::size_t index) {
    return new ModelResourceInstance(this, index);
}

// A null or unknown name maps to 0, which makes setOption and clearOption leave the flags alone
// and getOption return false.
std::uint32_t ModelResource::optionBit(const char* name) noexcept {
    if (!name) return 0;
    if (std::strcmp(name, "animator.share") == 0) return ANIMATOR_SHARE;
    if (std::strcmp(name, "material.share") == 0) return MATERIAL_SHARE;
    return 0;
}

// Translates the resource's option bits into the asset's share flags; with both options set the
// result is 0x4 | 0x2 = 0x6.
std::uint32_t ModelResource::shareFlagsOf(std::uint32_t flags) noexcept {
    return ((flags & ANIMATOR_SHARE) ? ModelAsset::SHARE_ANIMATOR : 0) |
           ((flags & MATERIAL_SHARE) ? ModelAsset::SHARE_MATERIALS : 0);
}

// Affects instances created afterwards; existing ones keep the flags they copied at construction.
void ModelResource::setOption(const char* name) { mFlags |= optionBit(name); }

void ModelResource::clearOption(const char* name) { mFlags &= ~optionBit(name); }

bool ModelResource::getOption(const char* name) const {
    const std::uint32_t bit = optionBit(name);
    return bit && (mFlags & bit);
}

// --- instances ---------------------------------------------------------------------------------

ModelResourceInstance::ModelResourceInstance(ModelResource* parent, std::size_t index)
    : ModelResourceInstance(parent, index,
                            parent && parent->getAsset()
                                    ? parent->getAsset()->instantiate(ModelResource::shareFlagsOf(
                                              parent->getFlags() & (ModelResource::ANIMATOR_SHARE |
                                                                    ModelResource::MATERIAL_SHARE)))
                                    : nullptr) {}

ModelResourceInstance::ModelResourceInstance(ModelResource* parent, std::size_t index,
                                             ModelAssetInstance* instance)
    : mParent(parent), mIndex(index),
      mFlags(parent ? parent->getFlags() &
                              (ModelResource::ANIMATOR_SHARE | ModelResource::MATERIAL_SHARE)
                    : 0),
      mInstance(instance) {
    // Registration lets the model's destructor clear mParent here if the model goes first.
    if (mParent) mParent->mLive.push_back(this);
    // This resource deletes it, also when the asset goes first.
    if (mInstance) mInstance->flags |= ModelAssetInstance::HELD;
}

// When the model went first, mParent is already null and only the instance remains to be deleted.
ModelResourceInstance::~ModelResourceInstance() {
    if (mParent) {
        auto& live = mParent->mLive;
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }
    delete mInstance;
}

// An orphaned instance is still non-null but has a null root and empty lists, so this getter and
// those below then report nothing.
utils::Entity ModelResourceInstance::getRootEntity() const {
    return mInstance ? mInstance->root : utils::Entity();
}

const utils::Entity* ModelResourceInstance::getEntities() const {
    return mInstance ? firstOf(mInstance->entities) : nullptr;
}

std::size_t ModelResourceInstance::getEntityCount() const {
    return mInstance ? mInstance->entities.size() : 0;
}

const utils::Entity* ModelResourceInstance::getRenderables() const {
    return mInstance ? firstOf(mInstance->renderables) : nullptr;
}

std::size_t ModelResourceInstance::getRenderableCount() const {
    return mInstance ? mInstance->renderables.size() : 0;
}

// The box is the model's, so this returns false once the model is gone.
bool ModelResourceInstance::getBoundingBox(Box& box) const {
    return mParent && mParent->getBoundingBox(box);
}

filament::MaterialInstance* const* ModelResourceInstance::getMaterialInstances() const {
    return mInstance ? firstOf(mInstance->materialInstances) : nullptr;
}

std::size_t ModelResourceInstance::getMaterialInstanceCount() const {
    return mInstance ? mInstance->materialInstances.size() : 0;
}

// Under ANIMATOR_SHARE the animator comes from the model resource instead.
AnimatorImpl* ModelResourceInstance::getAnimator() const {
    if (!mInstance || (mFlags & ModelResource::ANIMATOR_SHARE)) return nullptr;
    return mInstance->animator;
}

float ModelResourceInstance::getProgress() const { return mParent ? mParent->getProgress() : 1.0f; }

// The null check keeps an instance that lost its parent from matching a null argument.
bool ModelResourceInstance::isInstanceOf(const Resource* parent) const {
    return parent && parent == mParent;
}

} // namespace Tarn
