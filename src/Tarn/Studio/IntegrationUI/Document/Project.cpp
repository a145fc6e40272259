/*
 * Creates, registers, looks up, updates and destroys the objects of one document. CreateItem and
 * RegisterObject both enter an object in three places: the owned list mOwned, the UUID index
 * objectIndex and the change table, which also serves as the type index. Lookups read the UUID
 * index, with mShadowedItems as a fallback for items whose UUID went to an object of another kind.
 * update() runs the frame's work in a fixed order, while DestroyObject removes a single subtree
 * and ReleaseObjects empties the whole project. Entries in mOwned are not taken out when an object
 * dies early; the liveness record stored beside the pointer tells whether it may still be touched.
 */
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"

#include <algorithm>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

// The project is its own owner, so an owner check alone does not tell it from its members;
// DestroyObject therefore compares against `this` separately.
Project::Project() : selectionSnapshot(this), selection(this) { mOwner = this; }

Project::~Project() {
    // Reached through Dispose, or directly: either way nothing the project made may outlive it.
    links.Clear();
    // After Dispose or Discard the owned list is already empty, so this second pass deletes
    // nothing. It does the work when the project is deleted directly.
    ReleaseObjects();
}

// The order of steps matters: owner and ownership come first, then UUID, id and name, so that
// initialize() and the expansions see an identified object. Indexing by UUID comes after them, so
// until then this function has not made the object findable through FindObject or FindItem.
Statable* Project::CreateItem(Project* project, std::type_index type, const std::string& name,
                              std::int32_t id, const UUID& uuid) {
    if (project == nullptr) {
        return nullptr;
    }
    TypeFactoryBase* factory = TypeRegistry::Instance().FindFactory(type);
    if (factory == nullptr) {
        return nullptr;
    }
    TypeBase* created = factory->create();
    if (created == nullptr) {
        return nullptr;
    }
    // The one cast of the document model: a factory registered by others might make an object
    // outside the document tree.
    auto* object = dynamic_cast<Statable*>(created);
    if (object == nullptr) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Project::CreateItem() -> not a document object : {}",
                               TypeRegistry::Instance().GetName(type));
        delete created;
        return nullptr;
    }
    object->SetOwner(project);
    project->TakeOwnership(object);

    if (Identifiable* identifiable = object->asIdentifiable()) {
        identifiable->SetUUID(uuid.isNil() ? UUIDGenerator::Instance().Generate() : uuid);
        // fetch_add returns the old value, hence the + 1: with the counter at 7 the object gets id
        // 8 and the counter becomes 8. The first id handed out from a counter of 0 is 1. An
        // explicit id is used as given and does not move the counter.
        identifiable->SetId(id == -1 ? project->idCounter.fetch_add(1) + 1 : id);
        identifiable->SetName(name);
        identifiable->initialize();
        for (ExpansionBase* expansion : ExpansionRegistry::Instance().Expansions()) {
            if (expansion->isEnabled()) {
                expansion->attachAppendices(project, identifiable);
            }
        }
        // A duplicate UUID replaces the older entry; the older object stays owned.
        project->IndexObject(identifiable);
    }
    project->changes.Register(object->typeInfo(), object);
    project->changes.Mark(object, 0);
    return object;
}

// An object without an owner is adopted, one of this project is accepted again, and one of another
// project is refused with a warning and left unchanged.
void Project::RegisterObject(Statable* object) {
    if (object == nullptr) {
        return;
    }
    if (object->GetOwner() == nullptr) {
        object->SetOwner(this);
    } else if (object->GetOwner() != this) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Project::RegisterObject() -> object of another project : {}",
                               object->typeName() ? object->typeName() : "");
        return;
    }
    // Registering the same object twice must not give it two entries in mOwned. The test reads the
    // change table, so it has to come before changes.Add below, which enters the object there.
    if (!IsIndexed(object)) {
        TakeOwnership(object);
    }
    if (Identifiable* identifiable = object->asIdentifiable()) {
        // The all-zero UUID means "none": indexed, a malformed zero reference would find it.
        if (identifiable->GetUUID().isNil()) {
            Logger::Instance().Log(LogLevel::Info,
                                   "Project::RegisterObject() -> object without UUID : {}",
                                   object->typeName() ? object->typeName() : "");
        } else {
            IndexObject(identifiable);
        }
    }
    changes.Add(object->typeInfo(), object);
    changes.Mark(object, 0);
}

void Project::ReserveObjects(std::size_t count) {
    // reserve takes a total and not an increment, so the current size is added: with 100 objects
    // held and 50 announced, room is made for 150.
    objectIndex.reserve(objectIndex.size() + count);
    mOwned.reserve(mOwned.size() + count);
}

Identifiable* Project::FindObject(const UUID& uuid) const {
    Identifiable* const* found = objectIndex.find(uuid);
    return found != nullptr ? *found : nullptr;
}

// The entry in the main index wins when it is an item. Otherwise the UUID is unknown there or held
// by an object of another kind, and the shadow map may still know an item for it. That map is
// usually empty, which spares the second lookup.
Item* Project::FindItem(const UUID& uuid) const {
    if (Identifiable* const* found = objectIndex.find(uuid)) {
        if (Item* item = (*found)->asItem()) return item;
    }
    if (mShadowedItems.empty()) return nullptr;
    Item* const* shadowed = mShadowedItems.find(uuid);
    return shadowed != nullptr ? *shadowed : nullptr;
}

// The latest object with a UUID takes the entry. Say item A is indexed, then B, which is no item,
// under the same UUID: FindObject gives B while FindItem still gives A from the shadow map. When
// item C follows with that UUID, both give C and A's shadow entry is dropped. An item replaced
// directly by another item is not shadowed.
void Project::IndexObject(Identifiable* identifiable) {
    const UUID& uuid = identifiable->GetUUID();
    Item* item = identifiable->asItem();
    auto [held, inserted] = objectIndex.try_emplace(uuid, identifiable);
    if (held == nullptr) return; // the all-zero UUID names nothing
    if (!inserted) {
        Item* displaced = (*held)->asItem();
        if (item == nullptr && displaced != nullptr)
            mShadowedItems.insert_or_assign(uuid, displaced);
        *held = identifiable;
    }
    // Without this an outdated item would stay in the shadow map and come back from FindItem once
    // the newer item had been forgotten.
    if (item != nullptr && !mShadowedItems.empty()) mShadowedItems.erase(uuid);
}

// The link set is copied into the ring's vector, so a caller may change the link table while
// walking the result.
std::vector<Identifiable*>& Project::GetLinkedObjects(const Identifiable* object) {
    std::vector<Identifiable*>& result = mObjectResults.Next();
    if (const ItemLinkTable::LinkSet* set = links.Find(object)) {
        result.assign(set->begin(), set->end());
    }
    return result;
}

std::uint32_t Project::AssetStamp() const {
    // FNV-1a over each listed asset, its record's version and flags and its state: an asset
    // item's poll can report a change only when one of these moved.
    std::uint32_t hash = 2166136261u;
    // Feeds the eight bytes of a value into the hash, lowest byte first. Since the hash depends on
    // order, swapping two assets in the list moves the stamp as well as adding or removing one.
    const auto mix = [&hash](std::uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            hash = (hash ^ std::uint32_t((value >> (8 * i)) & 0xFFu)) * 16777619u;
        }
    };
    mix(assets.size());
    for (const Asset* asset : assets) {
        mix(reinterpret_cast<std::uintptr_t>(asset));
        if (asset == nullptr) continue;
        const ReferenceInfo* record = asset->GetRecord();
        // Both fields are 16 bits wide, so the shift keeps them apart: version 3 with flags 1
        // mixes in 196609. An asset without a record counts as 0.
        mix(record != nullptr ? (std::uint64_t(record->version) << 16 | record->flags) : 0);
        mix(asset->GetState());
    }
    return hash;
}

// The tree is updated before the flat stage lists are rebuilt and before the assets run; the asset
// dictionary comes last, after the active assets have been updated.
void Project::update() {
    for (Appendix* appendix : GetAppendices()) {
        appendix->update();
    }
    if (root != nullptr) {
        if (scene != nullptr && root->node() != nullptr) {
            root->node()->setParent(scene->getRoot());
        }
        // Asset items are visited when an asset changed; a changed structure visits every
        // container (objects may have been linked in without asking).
        const std::uint32_t assetStamp = AssetStamp();
        // The first update has no earlier stamp to compare with and counts as a change. The stamp
        // is taken before the assets update further down, so what they change there is noticed by
        // the next call.
        const bool assetsChanged = !mAssetStampValid || assetStamp != mAssetStamp;
        mAssetStamp = assetStamp;
        mAssetStampValid = true;
        root->UpdateTree((pending & (kPendingStructure | kPendingRefresh)) != 0, assetsChanged);
    }
    // The bits are cleared here and not earlier because UpdateTree above is given them. They are
    // also read afresh, so a bit set during the tree update is handled in this same call.
    if ((pending & (kPendingStructure | kPendingRefresh)) != 0) {
        pending &= ~kPendingStructure;
        MarkChanged();
        pending &= ~kPendingRefresh;
        MarkChanged();
        stages.clear();
        stageGroups.clear();
        std::vector<StageGroupable*> stack;
        if (root != nullptr) {
            stack.push_back(root);
        }
        // Walks the tree depth first with an explicit stack. Children are pushed in reverse so
        // that the first one is popped first: for a root with children A and B, A and everything
        // below it is listed before B. Both lists therefore follow the order of the tree. Stages
        // are leaves of this walk; their layers are not visited.
        while (!stack.empty()) {
            StageGroupable* object = stack.back();
            stack.pop_back();
            if (Stage* stage = object->asStage()) {
                stages.push_back(stage);
            } else if (StageGroup* group = object->asStageGroup()) {
                stageGroups.push_back(group);
                stack.insert(stack.end(), group->children.rbegin(), group->children.rend());
            }
        }
    }
    for (Asset* asset : assets) {
        if (asset->isActive()) {
            asset->update();
            for (Appendix* appendix : asset->GetAppendices()) {
                appendix->update();
            }
        }
    }
    assetDictionary.Rebuild(this);
}

// Works from the leaves up by calling itself for the listed members, then detaches graph links,
// forgets the object and deletes it. The count covers the members but not the appendices: a group
// with one stage, two layers and three items in all returns 7.
std::size_t Project::DestroyObject(Statable* object) {
    if (object == nullptr || object == this || object == root || object->GetOwner() != this ||
        object->GetRecord() == nullptr || object->GetRecord()->IsDisposed() ||
        ReferenceRegistry::Instance().Find(object) != object->GetRecord()) {
        return 0;
    }
    Identifiable* identifiable = object->asIdentifiable();
    if (identifiable == nullptr) {
        delete object;
        return 1;
    }
    // Members first: they point at their container, and their scene nodes hang under its node.
    std::size_t destroyed = 0;
    if (StageGroup* group = identifiable->asStageGroup()) {
        // The list is moved out before the loop so that nothing a dying child does to
        // group->children can disturb the iteration. A child that names another group as its own
        // is skipped and not counted. Stages and layers below follow the same pattern.
        const std::vector<StageGroupable*> children = std::move(group->children);
        group->children.clear();
        for (StageGroupable* child : children) {
            if (child != nullptr && child->stageGroup == group) {
                destroyed += DestroyObject(child);
            }
        }
    } else if (Stage* stage = identifiable->asStage()) {
        const std::vector<Layer*> layers = std::move(stage->layers);
        stage->layers.clear();
        for (Layer* layer : layers) {
            if (layer != nullptr && layer->stage == stage) {
                destroyed += DestroyObject(layer);
            }
        }
    } else if (Layer* layer = identifiable->asLayer()) {
        const std::vector<Item*> items = std::move(layer->items);
        layer->items.clear();
        for (Item* item : items) {
            if (item != nullptr && item->GetParent() == layer) {
                destroyed += DestroyObject(item);
            }
        }
        // An item another layer lists may still name this one (a merged graph node hands its
        // edges to the kept node's layer without moving them between lists).
        for (const auto& entry : changes.ByType()) {
            for (Statable* other : entry.second) {
                Identifiable* otherIdentifiable = other->asIdentifiable();
                Item* item = otherIdentifiable != nullptr ? otherIdentifiable->asItem() : nullptr;
                if (item != nullptr && item != layer && item->GetParent() == layer) {
                    item->SetParent(nullptr);
                }
            }
        }
    }
    if (GraphNodeItem* node = identifiable->asGraphNodeItem()) {
        for (auto& joint : node->joints) {
            // A node joined to itself is skipped, since erasing that entry would change the map
            // being iterated.
            if (joint.first != node && ReferenceInfo::IsAlive(joint.first)) {
                joint.first->joints.erase(node);
            }
        }
        // Edges survive the node with the matching end set to null; an edge that starts and ends
        // here loses both. Destroying such an edge later skips the null ends, so nodes and edges
        // of one layer can go in either order.
        for (GraphEdgeItem* edge : node->edges) {
            if (!ReferenceInfo::IsAlive(edge)) continue;
            if (edge->from == node) edge->from = nullptr;
            if (edge->to == node) edge->to = nullptr;
        }
    } else if (GraphEdgeItem* edge = identifiable->asGraphEdgeItem()) {
        for (GraphNodeItem* end : {edge->from, edge->to}) {
            if (end != nullptr && ReferenceInfo::IsAlive(end)) end->edges.erase(edge);
        }
    }
    // This must run while the object still lives, because it reads the UUID and the kind from it.
    ForgetObject(identifiable);
    // Its appendices go with it: they leave the type index too, so no walk over the index
    // meets them after they are deleted.
    for (Appendix* appendix : identifiable->GetAppendices()) {
        if (appendix != nullptr) changes.Remove(appendix);
    }
    delete identifiable;
    return destroyed + 1;
}

void Project::ForgetObject(Identifiable* object) {
    const UUID& uuid = object->GetUUID();
    // The entry is erased only if it still names this object. With a repeated UUID a later object
    // may have taken it over, and that one must stay findable. The shadow map below is checked in
    // the same way.
    if (Identifiable* const* indexed = objectIndex.find(uuid);
        indexed != nullptr && *indexed == object) {
        objectIndex.erase(uuid);
    }
    if (!mShadowedItems.empty()) {
        Item* const* shadowed = mShadowedItems.find(uuid);
        if (shadowed != nullptr && *shadowed == object) mShadowedItems.erase(uuid);
    }
    changes.Remove(object);
    // The working selection, its snapshot and the stash can each hold the object, so all three are
    // cleared of it.
    for (Selection* state : {&selection, &selectionSnapshot, &selectionStash}) {
        state->selected.erase(object);
        state->clipboard.erase(object);
        auto& list = state->selectedList;
        list.erase(std::remove(list.begin(), list.end(), object), list.end());
        if (state->primary == object) state->primary = nullptr;
        if (state->focus == object) state->focus = nullptr;
        if (state->currentStageGroup == object) state->currentStageGroup = nullptr;
        if (state->currentStage == object) state->currentStage = nullptr;
        if (state->currentLayer == object) state->currentLayer = nullptr;
    }
    auto drop = [object](auto& list) {
        list.erase(std::remove(list.begin(), list.end(), object), list.end());
    };
    drop(stages);
    drop(stageGroups);
    drop(assets);
    drop(annotationPrototypes);
    if (labelingTemplate == object) labelingTemplate = nullptr;
    if (object->isAsset()) {
        // Records that the dictionary no longer matches the asset list; update() calls its Rebuild
        // at the end of a pass.
        assetDictionary.dirty = true;
    }
}

// The record is stored with the pointer because, once the object is deleted, it can no longer be
// asked for it. An entry stays until ReleaseObjects clears the list, also when DestroyObject has
// deleted its object.
void Project::TakeOwnership(Statable* object) { mOwned.push_back({object, object->GetRecord()}); }

// The order of the tests matters: the object itself is read last, after its stored record and the
// registry have shown that this address still holds the same object.
bool Project::IsOwnedAlive(const OwnedObject& owned) const {
    // The record identifies the object: an address reused by a later object has another one.
    return owned.record != nullptr && !owned.record->IsDisposed() &&
           ReferenceRegistry::Instance().Find(owned.object) == owned.record &&
           owned.object->GetOwner() == this;
}

// Deletes in three passes: appendices their host no longer lists, then identifiable objects other
// than assets, then the assets. Deleting one object may take others with it, so each pass asks
// stillOwned again just before it touches an entry.
void Project::ReleaseObjects() {
    // Which entries this project still owns is looked up once, before anything goes: from then
    // on nothing new is registered, so an entry's own record tells whether a destructor of an
    // earlier entry took its object with it.
    std::vector<char> owns(mOwned.size());
    for (std::size_t i = 0; i < mOwned.size(); ++i) {
        owns[i] = IsOwnedAlive(mOwned[i]) ? 1 : 0;
    }
    const auto stillOwned = [&](std::size_t i) {
        return owns[i] != 0 && !mOwned[i].record->IsDisposed();
    };
    // Appendices that no longer sit in their host's list (taken out by an attach, a clone or a
    // removal) have no other owner.
    for (std::size_t i = 0; i < mOwned.size(); ++i) {
        if (!stillOwned(i)) {
            continue;
        }
        Appendix* appendix = mOwned[i].object->asAppendix();
        if (appendix == nullptr) {
            continue;
        }
        Identifiable* host = appendix->GetHost();
        bool held = false;
        if (host != nullptr) {
            // The host may already be gone, so it is looked up by address before its list is read.
            // The project itself needs no lookup, as it is still running this method.
            const ReferenceInfo* hostRecord = ReferenceRegistry::Instance().Find(host);
            if (host == this || (hostRecord != nullptr && !hostRecord->IsDisposed())) {
                const auto& list = host->GetAppendices();
                held = std::find(list.begin(), list.end(), appendix) != list.end();
            }
        }
        if (!held) {
            delete appendix;
        }
    }
    // Every other object, also one whose UUID entry a later object took over; assets last, so
    // that items can still read their asset while they go.
    for (std::size_t i = 0; i < mOwned.size(); ++i) {
        if (stillOwned(i) && mOwned[i].object->isIdentifiable() &&
            !mOwned[i].object->asIdentifiable()->isAsset()) {
            delete mOwned[i].object;
        }
    }
    for (std::size_t i = 0; i < mOwned.size(); ++i) {
        // The previous pass has deleted the other identifiable objects, whose records now read as
        // disposed, so what is left here are the assets.
        if (stillOwned(i) && mOwned[i].object->isIdentifiable()) {
            delete mOwned[i].object;
        }
    }
    mOwned.clear();
    objectIndex.clear();
    mShadowedItems.clear();
    stages.clear();
    stageGroups.clear();
    assets.clear();
    annotationPrototypes.clear();
    root = nullptr;
}

void Project::Dispose(Project* project) {
    if (project == nullptr) {
        return;
    }
    project->selection.Reset();
    project->selection.clipboard.clear();
    // Every view lets go of the objects while they still live, before the next input event can
    // reach a view; what a view queues while letting go is dropped with the history.
    if (project->plan != nullptr) project->plan->resetPlan();
    DocumentContext::Instance().NotifyProjectDisposed(project);
    CommandManager::Get().Reset();
    // Links and objects go before the scene is cleared, and the current project is reset before
    // the delete, so the context is not left with a pointer to freed memory.
    project->links.Clear();
    project->ReleaseObjects();
    if (project->scene != nullptr) {
        project->scene->clear();
    }
    DocumentContext& documents = DocumentContext::Instance();
    if (documents.GetCurrentProject() == project) {
        documents.SetCurrentProject(nullptr);
    }
    delete project;
}

void Project::Discard(Project* project) {
    // The current project is refused and stays intact, because views and the command history may
    // still refer to it; Dispose is the way to close that one.
    if (project == nullptr || DocumentContext::Instance().GetCurrentProject() == project) {
        return;
    }
    project->selection.Reset();
    project->selection.clipboard.clear();
    project->links.Clear();
    project->ReleaseObjects();
    delete project;
}

// The object is copied first, then its appendices one by one. An appendix whose kind has no
// factory, or whose factory returns nothing, is left out without failing the clone.
Identifiable* CloneIdentifiable(Identifiable* source, Layer* target, const std::string& name) {
    if (source == nullptr) {
        return nullptr;
    }
    TypeFactoryBase* factory = source->typeFactory();
    if (factory == nullptr) {
        return nullptr;
    }
    Identifiable* copy = factory->cloneItem(*source, target, name);
    if (copy == nullptr) {
        return nullptr;
    }
    for (Appendix* appendix : source->GetAppendices()) {
        TypeFactoryBase* appendixFactory = appendix->typeFactory();
        Appendix* appendixCopy =
                appendixFactory != nullptr ? appendixFactory->cloneAppendix(*appendix) : nullptr;
        // A copy that already has a host was attached while it was being made; attaching it again
        // here would handle it twice.
        if (appendixCopy == nullptr || appendixCopy->GetHost() != nullptr) {
            continue;
        }
        copy->AttachAppendix(appendixCopy);
        // Registration makes the project own the new appendix and enters it in the type index. A
        // copy without an owner keeps the appendix attached but unregistered.
        if (Project* owner = copy->GetOwner()) {
            owner->RegisterObject(appendixCopy);
        }
    }
    return copy;
}

} // namespace Tarn::Studio::IntegrationUI
