/*
 * Implements the steps the document commands share: linking items and groups to a parent in both
 * the document and the scene tree, and telling whether an object still exists or is still in use.
 * The linking functions change the parent links but not the containers' lists, which the calling
 * command edits itself. Liveness comes from the ReferenceRegistry record of an address, and
 * HeldObject combines it with the out-of-document test to decide when a removed object may be
 * destroyed.
 */
#include "Tarn/Studio/IntegrationUI/Command/CommandSteps.h"

#include <algorithm>

#include "Tarn/Studio/Command/CommandBase.h"

#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"

namespace Tarn::Studio::IntegrationUI {

void AttachToLayer(Item* item, Layer* layer) {
    if (item == nullptr || item->isLayer() || item->isStage()) {
        return;
    }
    ItemNode* node = item->node();
    if (node != nullptr) {
        // The scene node is detached first, so it ends up without a parent when the layer is null
        // or has no node of its own.
        node->setParent(nullptr);
    }
    item->SetParent(layer);
    if (node != nullptr && layer != nullptr && layer->node() != nullptr) {
        node->setParent(layer->node());
    }
}

void DetachFromLayer(Item* item) {
    if (item == nullptr || item->isLayer() || item->isStage()) {
        return;
    }
    if (ItemNode* node = item->node()) {
        node->setParent(nullptr);
    }
    item->SetParent(nullptr);
}

void ReparentGroupable(StageGroupable* node, StageGroup* group) {
    if (node == nullptr) {
        return;
    }
    if (node->stageGroup != group) {
        node->stageGroup = group;
    }
    if (ItemNode* sceneNode = node->node()) {
        sceneNode->setParent(group != nullptr ? group->node() : nullptr);
    }
}

// Only the address is looked up and the object is never dereferenced, so a dangling pointer may be
// passed. Null or unregistered addresses that have no record give false.
bool IsDestroyed(const void* object) {
    const ReferenceInfo* record = ReferenceRegistry::Instance().Find(object);
    return record != nullptr && record->IsDisposed();
}

bool IsOutOfDocument(const Identifiable* object) {
    if (object == nullptr || (object->state & Statable::kHidden) == 0) {
        return false;
    }
    // Layers and groupables are items too, so they are tested before the general item case, which
    // would look at the wrong parent link.
    if (const Layer* layer = object->asLayer()) {
        return layer->stage == nullptr;
    }
    if (const StageGroupable* groupable = object->asStageGroupable()) {
        return groupable->stageGroup == nullptr;
    }
    if (const Item* item = object->asItem()) {
        return item->GetParent() == nullptr;
    }
    if (const Asset* asset = object->asAsset()) {
        // An asset has no container link that removal clears, so its project's list has to be
        // searched.
        const Project* project = asset->GetOwner();
        return project == nullptr || std::find(project->assets.begin(), project->assets.end(),
                                               asset) == project->assets.end();
    }
    return false;
}

HeldObject::HeldObject(Identifiable* object)
    : mObject(object), mRecord(object != nullptr ? object->GetRecord() : nullptr) {}

// Comparing the registry's current record with the remembered one catches a reused address: a new
// object there has a different record.
bool HeldObject::IsAlive() const {
    if (mObject == nullptr) {
        return false;
    }
    // An object made while registration was suspended has no record to ask.
    return mRecord == nullptr ||
           (!mRecord->IsDisposed() && ReferenceRegistry::Instance().Find(mObject) == mRecord);
}

void HeldObject::ReleaseIfOut() const {
    // An object without a record counts as alive but is never destroyed from here, because its
    // state cannot be confirmed.
    if (mRecord == nullptr || !IsAlive() || !IsOutOfDocument(mObject)) {
        return;
    }
    if (Project* project = mObject->GetOwner()) {
        project->DestroyObject(mObject);
    }
}

void ReleaseHeldOnDispose(const CommandBase& command, const HeldObject& held, bool out) {
    if (out && (command.flags & CommandBase::kOwnedByBatch) == 0) {
        held.ReleaseIfOut();
    }
}

} // namespace Tarn::Studio::IntegrationUI
