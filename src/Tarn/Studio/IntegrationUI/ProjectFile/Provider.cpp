/*
 * Turns the identities written in a project file's JSON into objects of the target project and
 * links what was read into the document tree and scene. A value is reduced to a UUID and an id,
 * looked up, and created as a placeholder when nothing matches; the mode decides which identity
 * the new object gets. Placeholders wait in a table until their defining element is invalidated or
 * they are discarded. Reset must come first, and queued steps run once the objects they need have
 * been read. The first failure recorded is the one kept.
 */
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/MemberIndex.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemPlannable.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace Tarn::Studio::IntegrationUI {

namespace {

// Whether the object may stand where the kind is expected: its own kind, or one of the abstract
// kinds of the document tree that it derives from.
bool IsOfKind(Identifiable& object, std::type_index kind) {
    // A kind that is neither the object's own nor listed below gives false even if the object
    // derives from it, so a further abstract kind needs its own line here.
    if (object.typeInfo() == kind || kind == typeid(Identifiable)) {
        return true;
    }
    if (kind == typeid(Item)) return object.isItem();
    if (kind == typeid(Locatable)) return object.isLocatable();
    if (kind == typeid(ItemNodable)) return object.isItemNodable();
    if (kind == typeid(ItemPlannable)) return object.isItemPlannable();
    if (kind == typeid(ItemAssetable)) return object.isItemAssetable();
    if (kind == typeid(StageGroupable)) return object.isStageGroupable();
    return false;
}

const std::string& KindName(std::type_index kind) { return TypeRegistry::Instance().GetName(kind); }

// Appends the member unless the list holds it already.
void AppendOnce(std::vector<StageGroupable*>& children, StageGroupable* member) {
    if (std::find(children.begin(), children.end(), member) == children.end()) {
        children.push_back(member);
    }
}

// Leaves the child's scene parent as it was when either side has no node, so only the document
// link changes in that case.
void MoveNodeUnder(ItemNodable& child, ItemNodable* parent) {
    if (child.node() != nullptr && parent != nullptr && parent->node() != nullptr) {
        child.node()->setParent(parent->node());
    }
}

} // namespace

// With 16 buckets and a load factor of 0.5 a table grows once it holds more than 8 entries, which
// trades memory for short probe runs.
Provider::Provider() : mRemap(16), mUnmet(16) {
    mRemap.max_load_factor(0.5f);
    mUnmet.max_load_factor(0.5f);
}

Provider& Provider::Reset(Project* project, ResolveMode mode) {
    if (project != mProject || mode != mMode) {
        mProject = project;
        mMode = mode;
        mRemap.clear();
        // Clearing keeps the buckets; rehashing the empty table to 0 lets a large import's memory
        // go.
        mRemap.rehash(0);
    }
    // These lists hold raw pointers and closures of the previous read, so they go even when the
    // binding, and with it the remap table, stays.
    mUnmet.clear();
    mDeferred.clear();
    mDiscarded.clear();
    ClearFailure();
    UUIDGenerator::Instance().ResetNamespace();
    return *this;
}

namespace {

/// The 32-bit id a number gives: a float is truncated, a float outside the range names nothing
/// (-1); integers keep their low 32 bits. Anything else than a number gives -1.
std::int32_t IdOfNumber(const nlohmann::json& number) {
    if (number.is_number_float()) {
        const double value = number.get<double>();
        // The strict lower bound of -2147483649.0 admits fractions that truncate to the smallest
        // int, such as -2147483648.5. For example 7.9 gives 7 and 2147483648.0 gives -1; NaN fails
        // both comparisons and also gives -1, so the cast is never reached with a value that does
        // not fit.
        return value > -2147483649.0 && value < 2147483648.0 ? static_cast<std::int32_t>(value)
                                                             : -1;
    }
    if (number.is_number_unsigned()) {
        // Wide values wrap: 4294967301 becomes 5, and 4294967295 becomes -1, which then reads as
        // no id.
        return static_cast<std::int32_t>(number.get<std::uint64_t>());
    }
    if (number.is_number_integer()) {
        return static_cast<std::int32_t>(number.get<std::int64_t>());
    }
    return -1;
}

/// The member of an object under the key, or null (through the index of the object being read,
/// when one holds it).
const nlohmann::json* MemberOf(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* member = nullptr;
    // A hit in the index is final: whatever it put in member is returned without a second search.
    if (Json::MemberIndex::Lookup(object, key, member)) {
        return member;
    }
    auto it = object.find(key);
    return it != object.end() ? &*it : nullptr;
}

/// The id a reference gives: an object's "id" number, or the number itself.
std::int32_t IdOfReference(const nlohmann::json& value) {
    if (value.is_object()) {
        const nlohmann::json* id = MemberOf(value, "id");
        return id != nullptr ? IdOfNumber(*id) : -1;
    }
    return IdOfNumber(value);
}

} // namespace

ReferenceKey Provider::ReadReference(const nlohmann::json& value) {
    ReferenceKey key;
    if (value.is_object()) {
        const nlohmann::json* uuid = MemberOf(value, "uuid");
        if (uuid != nullptr && uuid->is_string()) {
            key.uuid = DecodeUUID(uuid->get_ref<const std::string&>());
        }
        // The id is read even when the UUID decoded, because Resolve passes both on when it
        // creates an object in mode Load. Without a usable UUID the id goes on to the derivation
        // at the end.
        key.id = IdOfReference(value);
        if (!key.uuid.isNil()) {
            return key;
        }
    } else if (value.is_string()) {
        key.uuid = DecodeUUID(value.get_ref<const std::string&>());
        return key;
    } else if (value.is_number()) {
        key.id = IdOfNumber(value);
    } else {
        return key;
    }
    // Only -1 means no id; 0 and other negative numbers do get a derived UUID.
    if (key.id != -1) {
        key.uuid = UUIDGenerator::Instance().GenerateFromId(key.id);
    }
    return key;
}

Identifiable* Provider::Find(const nlohmann::json& value) const {
    return mProject == nullptr ? nullptr : FindKey(ReadReference(value));
}

Identifiable* Provider::FindKey(ReferenceKey key) const {
    if (mProject == nullptr) {
        return nullptr;
    }
    // In this mode a UUID missing from the table is unknown even if the project holds an object
    // with it, so appended data does not link to objects that were there before.
    if (mMode == ResolveMode::Append) {
        auto it = mRemap.find(key.uuid);
        if (it == mRemap.end()) {
            return nullptr;
        }
        key.uuid = it->second;
    }
    return key.uuid.isNil() ? nullptr : mProject->FindObject(key.uuid);
}

Identifiable* Provider::Resolve(std::type_index kind, const nlohmann::json& value) {
    if (mProject == nullptr) {
        return nullptr;
    }
    // The value is read once: a file names each of its objects at least once this way.
    const ReferenceKey key = ReadReference(value);
    // A match of the wrong kind ends here rather than falling through to creation, which would ask
    // for a second object under the same identity.
    if (Identifiable* found = FindKey(key)) {
        if (IsOfKind(*found, kind)) {
            return found;
        }
        const std::string message = fmt::format(
                "object of another kind : {} is a {}, not a {}", EncodeBase64(found->GetUUID()),
                found->typeName() ? found->typeName() : "", KindName(kind));
        Logger::Instance().Log(LogLevel::Fatal, "Provider::Resolve() -> {}", message);
        Fail(message);
        return nullptr;
    }
    Statable* created = nullptr;
    if (key.uuid.isNil()) {
        // An empty reference names nothing; only an element without identity is a new object
        // of an appended stage.
        if (mMode != ResolveMode::Append || !value.is_object()) {
            return nullptr;
        }
        created = Project::CreateItem(mProject, kind, {}, -1, UUID{});
    } else if (mMode == ResolveMode::Append) {
        created = Project::CreateItem(mProject, kind, {}, -1, UUID{});
    } else if (mMode == ResolveMode::Upsert) {
        created = Project::CreateItem(mProject, kind, {}, -1, key.uuid);
    } else {
        // The id may still be -1 here, when the reference was a bare UUID string; Invalidate fills
        // it in from the defining element.
        created = Project::CreateItem(mProject, kind, {}, key.id, key.uuid);
    }
    Identifiable* object = created != nullptr ? created->asIdentifiable() : nullptr;
    if (object == nullptr) {
        return nullptr;
    }
    if (mMode == ResolveMode::Append) {
        // If file UUID A creates an object with UUID B, the entry A to B sends later references to
        // A to that object. An element without identity has no A, so B is mapped to itself and
        // stays findable through the table.
        mRemap.insert_or_assign(key.uuid.isNil() ? object->GetUUID() : key.uuid, object->GetUUID());
    }
    // Met when an element of the file defines it (Invalidate).
    mUnmet.insert_or_assign(object, key.uuid);
    return object;
}

Asset* Provider::ResolveAsset(const nlohmann::json& value) { return Resolve<Asset>(value); }

GeometryItem* Provider::ResolveGeometryItem(const nlohmann::json& value) {
    return Resolve<GeometryItem>(value);
}

StageGroup* Provider::ResolveStageGroup(const nlohmann::json& value) {
    return Resolve<StageGroup>(value);
}

void Provider::Invalidate(Identifiable* object, const nlohmann::json& value) {
    if (object == nullptr) {
        return;
    }
    object->pending = Statable::kPendingAll;
    auto unmet = mUnmet.find(object);
    // No entry means the object was found in the project or has already been defined, and its id
    // is left alone.
    if (unmet == mUnmet.end()) {
        return;
    }
    // Made earlier for a reference that gave only a UUID: a whole file's object keeps the id
    // its element gives, as if it had been created from the element.
    if (mMode == ResolveMode::Load) {
        const std::int32_t id = IdOfReference(value);
        if (id != -1) {
            object->SetId(id);
        }
    }
    mUnmet.erase(unmet);
}

void Provider::AttachToParent(Identifiable* object, const nlohmann::json& value) {
    if (object == nullptr || mProject == nullptr) {
        return;
    }
    if (StageGroup* group = object->asStageGroup()) {
        StageGroup* parent = group->stageGroup != nullptr ? group->stageGroup : mProject->root;
        // The second test lets only a group without a parent link pass as the root; a group naming
        // itself as parent goes on to the cycle check and fails there.
        if (parent == nullptr || (parent == group && group->stageGroup == nullptr)) {
            return; // the root group itself
        }
        // A group may not hang below itself, not even directly: the tree walks would never end.
        std::size_t steps = 0;
        for (StageGroup* above = parent; above != nullptr; above = above->stageGroup) {
            // The step limit of 16777216 catches loops that do not pass through this group: with A
            // under B, and B and C each other's parent, the walk from B never meets A.
            if (above == group || ++steps > (std::size_t{1} << 24)) {
                const std::string message =
                        "stage groups form a cycle : " + EncodeBase64(group->GetUUID());
                Logger::Instance().Log(LogLevel::Fatal, "Provider::AttachToParent() -> {}",
                                       message);
                Fail(message);
                // Returning with the link cleared keeps the group out of the parent's children, so
                // a loop through this group is opened before any tree walk sees it.
                group->stageGroup = nullptr;
                return;
            }
        }
        group->stageGroup = parent;
        MoveNodeUnder(*group, parent);
        AppendOnce(parent->children, group);
        return;
    }
    if (Stage* stage = object->asStage()) {
        // Layers are linked before a parent is looked for, so a stage that finds no root still has
        // its own layers connected.
        for (Layer* layer : stage->layers) {
            layer->stage = stage;
            MoveNodeUnder(*layer, stage);
        }
        stage->RenumberLayers();
        StageGroup* parent = stage->stageGroup != nullptr ? stage->stageGroup : mProject->root;
        if (parent == nullptr) {
            return; // no root to join: the stage stays out of the tree
        }
        stage->stageGroup = parent;
        MoveNodeUnder(*stage, parent);
        AppendOnce(parent->children, stage);
        return;
    }
    if (Layer* layer = object->asLayer()) {
        for (Item* item : layer->items) {
            if (item == nullptr || item->isLayer() || item->isStage() || item->isStageGroup()) {
                continue;
            }
            item->SetParent(layer);
            if (ItemNode* node = item->node()) {
                // Detaching first takes the node away from its old scene parent even when the
                // layer has no node to offer; MoveNodeUnder would leave it there.
                node->setParent(nullptr);
                if (layer->node() != nullptr) {
                    node->setParent(layer->node());
                }
            }
        }
    }
}

void Provider::Defer(std::function<void()> step) { mDeferred.push_back(std::move(step)); }

void Provider::RunDeferred() {
    // Steps may queue further steps: walk by index.
    for (std::size_t i = 0; i < mDeferred.size() && !mFailed; ++i) {
        // The step is moved out before it runs, since a Defer call inside it may reallocate the
        // vector and destroy the function being executed.
        std::function<void()> step = std::move(mDeferred[i]);
        step();
    }
    mDeferred.clear();
    std::vector<Identifiable*> discarded;
    // Swapped out after the steps, because these may still discard objects. Destruction goes ahead
    // even if a step failed, and IsUndefined no longer searches the list while it runs.
    discarded.swap(mDiscarded);
    if (mProject != nullptr) {
        for (Identifiable* object : discarded) {
            mProject->DestroyObject(object);
        }
    }
}

void Provider::DropDeferred() {
    // The discarded objects are only forgotten here, not destroyed; they remain with the project.
    mDeferred.clear();
    mDiscarded.clear();
}

bool Provider::IsUndefined(const Identifiable* object) const {
    // The cast only matches the key type of the table; the object is not modified.
    auto* key = const_cast<Identifiable*>(object);
    return mUnmet.find(key) != mUnmet.end() ||
           std::find(mDiscarded.begin(), mDiscarded.end(), object) != mDiscarded.end();
}

void Provider::Discard(Identifiable* object) {
    // Only an object still awaiting its definition can be erased, so defined or found objects are
    // refused, and a second call cannot queue the same object for destruction twice.
    if (object == nullptr || mUnmet.erase(object) == 0) {
        return;
    }
    mDiscarded.push_back(object);
}

void Provider::CheckReferencesMet() {
    // Discarded objects have left the table and do not count, so steps that discard placeholders
    // must have run before this check.
    if (mMode != ResolveMode::Load || mUnmet.empty()) {
        return;
    }
    const std::string message =
            "reference to a missing object : " + EncodeBase64(mUnmet.begin()->second);
    Logger::Instance().Log(LogLevel::Fatal, "Provider::CheckReferencesMet() -> {}", message);
    Fail(message);
}

void Provider::Fail(const std::string& message) {
    if (!mFailed) {
        mFailed = true;
        mError = message;
    }
}

void Provider::ClearFailure() {
    mFailed = false;
    mError.clear();
}

} // namespace Tarn::Studio::IntegrationUI
