/*
 * Turns the difference between the open project and a merged version into commands of one batch.
 * The open project is written out and parsed again, so that both sides are JSON trees; each is
 * indexed by UUID, and a MergeRun walks the two indexes, compares parents and records, and changes
 * the live objects through commands. The merged tree is first read into a scratch project, before
 * the batch opens. Within the run the first failure message is kept and the later steps still go
 * on; an exception ends them.
 */
#include "Tarn/Studio/IntegrationUI/ProjectFile/MergedProjectApply.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandAssetAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemReorder.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandLayerAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandLayerReorder.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupableAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupableMove.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/CommandObjectRecordChange.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/DeserializerBase.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

using Value = nlohmann::json;

// The values index Version::order, and kKinds, standing last, gives its size; a new kind goes
// before it.
enum Kind : std::size_t { kAsset, kGroup, kStage, kLayer, kItem, kKinds };

/// Where an object stands in one version of the project.
struct Entry {
    // Points into the parsed tree, which must outlive the entry and stay unchanged.
    const Value* element = nullptr;
    std::string parent; ///< the UUID text of its group, stage or layer ("" for an asset)
    // The place in the JSON array that lists the object. For a stage or group that is the
    // project's flat list, not the children of its group.
    std::size_t index = 0;
};

/// One version's objects by UUID text, and each kind's UUIDs in document order.
struct Version {
    // Both members hold the same UUIDs, each once, so a UUID taken from `order` is always found in
    // `entries`.
    std::unordered_map<std::string, Entry> entries;
    std::array<std::vector<std::string>, kKinds> order;

    const Entry* find(const std::string& uuid) const {
        auto it = entries.find(uuid);
        return it != entries.end() ? &it->second : nullptr;
    }
    bool has(const std::string& uuid) const { return entries.count(uuid) != 0; }
};

// A missing key, a value that is no text and an element that is no object all give the empty
// string, which callers treat as "no UUID" or "no parent".
std::string TextOf(const Value& element, const char* key) {
    if (!element.is_object()) return {};
    auto it = element.find(key);
    return it != element.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const Value& ArrayOf(const Value& element, const char* key) {
    // The shared empty array lets callers loop without a check, and being static it stays valid
    // behind the returned reference.
    static const Value kNone = Value::array();
    if (!element.is_object()) return kNone;
    auto it = element.find(key);
    return it != element.end() && it->is_array() ? *it : kNone;
}

void Enter(Version& version, Kind kind, const Value& element, std::string parent,
           std::size_t index) {
    std::string uuid = TextOf(element, "uuid");
    // An element without a UUID cannot be matched and is left out. Of two elements with the same
    // UUID the first one counts.
    if (uuid.empty() || version.has(uuid)) return;
    // The map takes a copy of the UUID here, because the next line moves it away.
    version.entries.emplace(uuid, Entry{&element, std::move(parent), index});
    version.order[kind].push_back(std::move(uuid));
}

// Walks the tree from containers to contents. Stages and groups name their group in the record,
// while a layer's or item's parent follows from the nesting: the item at
// stages[0].layers[2].items[5] gets that layer's UUID as parent and index 5.
Version IndexOf(const Value& project) {
    Version version;
    const Value& assets = ArrayOf(project, "assets");
    for (std::size_t i = 0; i < assets.size(); ++i) Enter(version, kAsset, assets[i], {}, i);
    const Value& groups = ArrayOf(project, "stageGroups");
    for (std::size_t i = 0; i < groups.size(); ++i) {
        Enter(version, kGroup, groups[i], TextOf(groups[i], "stageGroup"), i);
    }
    const Value& stages = ArrayOf(project, "stages");
    for (std::size_t s = 0; s < stages.size(); ++s) {
        const Value& stage = stages[s];
        Enter(version, kStage, stage, TextOf(stage, "stageGroup"), s);
        const std::string stageId = TextOf(stage, "uuid");
        const Value& layers = ArrayOf(stage, "layers");
        for (std::size_t l = 0; l < layers.size(); ++l) {
            Enter(version, kLayer, layers[l], stageId, l);
            const std::string layerId = TextOf(layers[l], "uuid");
            const Value& items = ArrayOf(layers[l], "items");
            for (std::size_t i = 0; i < items.size(); ++i) {
                Enter(version, kItem, items[i], layerId, i);
            }
        }
    }
    return version;
}

/// An object's record without the lists a merge changes object by object.
Value OwnRecord(const Value& element) {
    // Works on a copy, and erasing a key the record lacks does nothing, so one list of keys serves
    // every kind. A layer that only gained an item thus compares equal. The "stageGroup" text of a
    // stage is not erased, so a stage that changed its group differs here too.
    Value record = element;
    if (record.is_object()) {
        for (const char* list : {"stageGroups", "stages", "assets", "data", "layers", "items"}) {
            record.erase(list);
        }
    }
    return record;
}

/// Whether the merged version reads as a project at all: read into a project of its own.
bool ReadsAsProject(Project& project, const Value& merged, std::string& error) {
    DeserializerBase* reader = LookupProjectDeserializer(1, kProjectFileFormat);
    if (reader == nullptr || !merged.is_object()) {
        error = "the merged project is not a project this editor can read";
        return false;
    }
    // Reading a project can replace the current locale configuration; the copy is put back below,
    // whether the read succeeds or not.
    const LocaleConfig locale = LocaleConfig::Current();
    auto* scratch = new Project();
    scratch->SetId(0);
    // The scratch project borrows these from the open one.
    scratch->context = project.context;
    scratch->scene = project.scene;
    scratch->plan = project.plan;
    Provider provider;
    provider.Reset(scratch, ResolveMode::Load);
    const bool read =
            reader->deserialize(scratch, &merged, &provider, nullptr) && !provider.Failed();
    if (!read) {
        // The message is fetched before the provider is reset, and the provider lets go of the
        // scratch project before that is discarded.
        error = "the merged project does not read : " + provider.Error();
    }
    provider.Reset(nullptr, ResolveMode::Load);
    Project::Discard(scratch);
    LocaleConfig::Current() = locale;
    return read;
}

/// One application of a merged version.
class MergeRun {
public:
    // Keeps references only: the project, both versions and the trees they point into must outlive
    // the run. One provider serves all reads of the run, so work deferred by one read can wait
    // until the others are done.
    MergeRun(Project& project, const Version& now, const Version& merged)
        : mProject(project), mNow(now), mMerged(merged), mCommands(CommandManager::Get()) {
        mProvider.Reset(&project, ResolveMode::Load);
    }

    // The four steps belong in this order. What moves must have left its old container before
    // PutIn adds it to the new one, Change reads records over objects whose references may name
    // new ones, and Order needs lists that already have their final members.
    void TakeOut();
    void PutIn();
    void Change(const Value& nowProject, const Value& mergedProject);
    void Order();

    bool Failed() const { return !mError.empty(); }
    const std::string& Error() const { return mError; }

private:
    template <class T> T* Find(const std::string& uuid) const;
    /// Records a command whose change is made at once; false when it changed nothing.
    template <class Command, class... Args> bool Run(Args&&... args);
    /// Reads an element as a new object of the kind, as a whole file's element is read.
    Identifiable* ReadNew(std::type_index kind, const Value& element);
    /// A stage group or stage just read: into its group through the command.
    void PutInGroup(StageGroupable* node);
    // Keeps the first message, since later failures often follow from it. It does not stop the
    // run; callers skip the object and go on.
    void Fail(std::string message) {
        if (mError.empty()) mError = std::move(message);
    }

    Project& mProject;
    const Version& mNow;
    const Version& mMerged;
    CommandManager& mCommands;
    Provider mProvider;
    std::string mError;
};

template <class T> T* MergeRun::Find(const std::string& uuid) const {
    // An empty UUID is never decoded; it means that there is no such object.
    Identifiable* object = uuid.empty() ? nullptr : mProject.FindObject(DecodeUUID(uuid));
    if (object == nullptr) return nullptr;
    // The cast is chosen at compile time. A type not named here falls through to asItem(), so a
    // further kind needs its own branch.
    if constexpr (std::is_same_v<T, Asset>) return object->asAsset();
    else if constexpr (std::is_same_v<T, StageGroup>) return object->asStageGroup();
    else if constexpr (std::is_same_v<T, Stage>) return object->asStage();
    else if constexpr (std::is_same_v<T, Layer>) return object->asLayer();
    else if constexpr (std::is_same_v<T, StageGroupable>) return object->asStageGroupable();
    else return object->asItem();
}

template <class Command, class... Args> bool MergeRun::Run(Args&&... args) {
    // The command enters the history first and is then carried out by redo(), the call that also
    // repeats it after an undo. A false result is not recorded as a failure here; Change() is the
    // caller that treats it as one.
    auto* command = mCommands.Push<Command>(CommandAction::Applied, std::forward<Args>(args)...);
    if (command == nullptr) {
        Fail("no room for the merge's commands");
        return false;
    }
    return command->redo();
}

Identifiable* MergeRun::ReadNew(std::type_index kind, const Value& element) {
    DeserializerBase* reader = FindProjectFileDeserializer(kind, 1, kProjectFileFormat);
    // The reader is looked up first, so that no object is resolved for a kind nothing can read. A
    // failure the provider already holds ends the read here as well.
    Identifiable* object = reader != nullptr ? mProvider.Resolve(kind, element) : nullptr;
    if (object == nullptr || mProvider.Failed()) {
        Fail("an object of the merged project does not read : " + TextOf(element, "uuid"));
        return nullptr;
    }
    mProvider.Invalidate(object, element);
    if (!reader->deserialize(object, &element, &mProvider, nullptr) || mProvider.Failed()) {
        Fail("an object of the merged project does not read : " + mProvider.Error());
        return nullptr;
    }
    // The parent is attached only after the record was read without failure.
    mProvider.AttachToParent(object, element);
    return object;
}

void MergeRun::PutInGroup(StageGroupable* node) {
    // A node whose record led to no group goes under the project's root group.
    StageGroup* parent = node->stageGroup != nullptr ? node->stageGroup : mProject.root;
    if (parent == nullptr) return;
    // The reader hung it under its group; the command does so again, to undo it.
    auto& children = parent->children;
    children.erase(std::remove(children.begin(), children.end(), node), children.end());
    Run<CommandStageGroupableAddOrRemove<0>>(node, parent);
}

void MergeRun::TakeOut() {
    // An object gone from the merged version whose container stays is taken out of it; one in
    // another container comes out of its own; one whose container goes too goes with it.
    auto leaves = [this](const std::string& uuid, const Entry& now) {
        // Say item X stands in layer A. If the merged version lacks X but has A, X leaves A; if it
        // lacks both, X stays inside A and goes with it; if it has X in layer B, X leaves A
        // whether A stays or not.
        const Entry* merged = mMerged.find(uuid);
        if (merged != nullptr) return merged->parent != now.parent;
        return now.parent.empty() || mMerged.has(now.parent);
    };
    // Edges before the rest: a node taken out keeps no edge that stays.
    for (const bool edges : {true, false}) {
        // The loops walk the UUIDs of the parsed text rather than the live lists, because the
        // commands change those lists along the way.
        for (const std::string& uuid : mNow.order[kItem]) {
            Item* item = Find<Item>(uuid);
            if (item == nullptr || item->isGraphEdgeItem() != edges ||
                !leaves(uuid, *mNow.find(uuid))) {
                continue;
            }
            Run<CommandItemAddOrRemove<1>>(&mProject, item->GetParent(), item, kUnknownIndex);
        }
    }
    for (const std::string& uuid : mNow.order[kLayer]) {
        Layer* layer = Find<Layer>(uuid);
        if (layer != nullptr && leaves(uuid, *mNow.find(uuid))) {
            Run<CommandLayerAddOrRemove<1>>(&mProject, layer->stage, layer, kUnknownIndex);
        }
    }
    // Stages and groups that stay but change their group move in PutIn.
    for (const Kind kind : {kStage, kGroup}) {
        for (const std::string& uuid : mNow.order[kind]) {
            StageGroupable* node = Find<StageGroupable>(uuid);
            const Entry& now = *mNow.find(uuid);
            // The root is never taken out. When a group and a stage in it are both gone, only the
            // group is taken out, and the stage goes along inside it.
            if (node == nullptr || node == mProject.root || mMerged.has(uuid) ||
                !(now.parent.empty() || mMerged.has(now.parent))) {
                continue;
            }
            if (node->stageGroup != nullptr) {
                Run<CommandStageGroupableAddOrRemove<1>>(node, node->stageGroup);
            }
        }
    }
    for (const std::string& uuid : mNow.order[kAsset]) {
        Asset* asset = Find<Asset>(uuid);
        // Assets stand in no container, so being absent from the merged version is the whole test.
        if (asset != nullptr && !mMerged.has(uuid)) {
            Run<CommandAssetAddOrRemove<1>>(&mProject, asset, kUnknownIndex);
        }
    }
}

// Adds containers before their contents, so that the parent of a layer or item can be found by the
// time its turn comes. A new container is read together with what it lists, so the later loops
// leave out the new objects already read that way.
void MergeRun::PutIn() {
    for (const std::string& uuid : mMerged.order[kAsset]) {
        if (mNow.has(uuid)) continue;
        const Entry& merged = *mMerged.find(uuid);
        if (Identifiable* object = ReadNew(typeid(Asset), *merged.element)) {
            Run<CommandAssetAddOrRemove<0>>(&mProject, object->asAsset(),
                                            std::uint64_t(merged.index));
        }
    }
    for (const Kind kind : {kGroup, kStage}) {
        for (const std::string& uuid : mMerged.order[kind]) {
            const Entry& merged = *mMerged.find(uuid);
            if (!mNow.has(uuid)) {
                // New, with everything under it.
                const std::type_index type = kind == kGroup ? std::type_index(typeid(StageGroup))
                                                            : std::type_index(typeid(Stage));
                Identifiable* object = ReadNew(type, *merged.element);
                StageGroupable* node = object != nullptr ? object->asStageGroupable() : nullptr;
                if (node == nullptr) continue;
                if (Stage* stage = object->asStage()) {
                    auto& stages = mProject.stages;
                    // The read may have listed the stage in the project already; a second entry
                    // would make it appear twice. The same holds for groups below.
                    if (std::find(stages.begin(), stages.end(), stage) == stages.end()) {
                        stages.push_back(stage);
                    }
                } else if (StageGroup* group = object->asStageGroup()) {
                    auto& groups = mProject.stageGroups;
                    if (std::find(groups.begin(), groups.end(), group) == groups.end()) {
                        groups.push_back(group);
                    }
                }
                PutInGroup(node);
                continue;
            }
            // Known to both versions under the same group: nothing to move. Changes to its own
            // record are left to Change().
            if (merged.parent == mNow.find(uuid)->parent) continue;
            StageGroupable* node = Find<StageGroupable>(uuid);
            StageGroup* to = Find<StageGroup>(merged.parent);
            StageGroup* from = node != nullptr ? node->stageGroup : nullptr;
            if (from == nullptr || to == nullptr || from == to) continue;
            // The place is looked up in the live list, since earlier commands may have shifted it
            // away from the index in either tree.
            auto at = std::find(from->children.begin(), from->children.end(), node);
            Run<CommandStageGroupableMove>(node, from, std::uint64_t(at - from->children.begin()),
                                           to, kUnknownIndex);
        }
    }
    for (const std::string& uuid : mMerged.order[kLayer]) {
        const Entry& merged = *mMerged.find(uuid);
        const Entry* now = mNow.find(uuid);
        // A layer under a new stage is passed over even if it stood in another stage before:
        // reading the stage has brought it in.
        if (!mNow.has(merged.parent) || (now != nullptr && now->parent == merged.parent)) {
            continue; // read with its new stage, or where it was
        }
        Stage* stage = Find<Stage>(merged.parent);
        if (stage == nullptr) continue;
        Layer* layer = nullptr;
        if (now == nullptr) {
            Identifiable* object = ReadNew(typeid(Layer), *merged.element);
            layer = object != nullptr ? object->asLayer() : nullptr;
        } else {
            // A layer that moved is the same object as before. This relies on FindObject still
            // knowing it after TakeOut took it out of its stage.
            layer = Find<Layer>(uuid);
        }
        if (layer != nullptr) {
            Run<CommandLayerAddOrRemove<0>>(&mProject, stage, layer, std::uint64_t(merged.index));
        }
    }
    for (const std::string& uuid : mMerged.order[kItem]) {
        const Entry& merged = *mMerged.find(uuid);
        const Entry* now = mNow.find(uuid);
        // Unlike a layer, an item that moved is handled here even if its target is new. Item X
        // going from layer A to a new layer N has another parent, so it goes on; a new item Y in N
        // is skipped, because N is not in the present version.
        if (now != nullptr ? now->parent == merged.parent : !mNow.has(merged.parent)) {
            continue; // where it was, or read with its new layer
        }
        Layer* layer = Find<Layer>(merged.parent);
        if (layer == nullptr) continue;
        Item* item = nullptr;
        if (now == nullptr) {
            // A record that names no item kind gives the void type; it is passed over without an
            // error.
            const std::type_index kind = ItemKindOfRecord(*merged.element);
            Identifiable* object = kind != std::type_index(typeid(void))
                                           ? ReadNew(kind, *merged.element)
                                           : nullptr;
            item = object != nullptr ? object->asItem() : nullptr;
        } else {
            item = Find<Item>(uuid);
        }
        if (item == nullptr) continue;
        // A new layer's reader may have listed an item that moved into it already.
        auto& items = layer->items;
        items.erase(std::remove(items.begin(), items.end(), item), items.end());
        // The merged index is the place the item should end up at. While other items are still to
        // come or stand in their old order it can be off, and Order() settles that.
        Run<CommandItemAddOrRemove<0>>(&mProject, layer, item, std::uint64_t(merged.index));
    }
    // Deferred work waits until all new objects are in, so that a reference may point to an object
    // read after the one that holds it.
    mProvider.RunDeferred();
    if (mProvider.Failed()) {
        Fail("the merged project's references do not hold : " + mProvider.Error());
    }
}

void MergeRun::Change(const Value& nowProject, const Value& mergedProject) {
    // The project has no entry in the index, so its own record is compared apart from the loop
    // below.
    const Value before = OwnRecord(nowProject), after = OwnRecord(mergedProject);
    if (before != after) {
        Run<CommandObjectRecordChange>(&mProject, static_cast<Identifiable*>(&mProject), before,
                                       after);
    }
    for (const Kind kind : {kAsset, kGroup, kStage, kLayer, kItem}) {
        for (const std::string& uuid : mMerged.order[kind]) {
            const Entry* now = mNow.find(uuid);
            // A new object was just read in full from the merged record.
            if (now == nullptr) continue;
            Value mine = OwnRecord(*now->element), merged = OwnRecord(*mMerged.find(uuid)->element);
            // Key order does not matter in this comparison, as nlohmann::json keeps the members of
            // an object sorted.
            if (mine == merged) continue;
            Identifiable* object = mProject.FindObject(DecodeUUID(uuid));
            if (object == nullptr) continue;
            // The records differ, so a command that changes nothing means the merged record could
            // not be read over the object. It is given both records, the present one first.
            if (!Run<CommandObjectRecordChange>(&mProject, object, std::move(mine),
                                                std::move(merged))) {
                Fail("an object of the merged project does not read : " + uuid);
            }
        }
    }
}

void MergeRun::Order() {
    // Each list takes the merged order by moves of one member at a time, front to back.
    auto place = [](auto& list, const auto& wanted, auto&& move) {
        // With different sizes the wanted list cannot be a reordering of the live one, so the list
        // is left as it is.
        if (list.size() != wanted.size()) return;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            // Everything before i is in place, so the search starts there. For a list A, B, C and
            // the wanted order C, A, B, the first round finds C at 2 and moves it to 0; the rest
            // then stands right, and one move was enough. This needs `move` to change the list at
            // once, which Run does.
            auto at = std::find(list.begin() + std::ptrdiff_t(i), list.end(), wanted[i]);
            if (at == list.end()) return;
            const std::size_t from = std::size_t(at - list.begin());
            if (from != i) move(wanted[i], from, i);
        }
    };
    for (const std::string& stageId : mMerged.order[kStage]) {
        Stage* stage = Find<Stage>(stageId);
        if (stage == nullptr) continue;
        std::vector<Layer*> wanted;
        for (const Value& element : ArrayOf(*mMerged.find(stageId)->element, "layers")) {
            // A UUID with no live layer behind it is left out, which the size check in `place`
            // then notices.
            if (Layer* layer = Find<Layer>(TextOf(element, "uuid"))) wanted.push_back(layer);
        }
        place(stage->layers, wanted, [&](Layer* layer, std::size_t from, std::size_t to) {
            Run<CommandLayerReorder>(stage, layer, std::uint64_t(from), std::uint64_t(to));
        });
    }
    for (const std::string& layerId : mMerged.order[kLayer]) {
        Layer* layer = Find<Layer>(layerId);
        if (layer == nullptr) continue;
        std::vector<Item*> wanted;
        for (const Value& element : ArrayOf(*mMerged.find(layerId)->element, "items")) {
            if (Item* item = Find<Item>(TextOf(element, "uuid"))) wanted.push_back(item);
        }
        // `list` is the layer's own vector, taken by reference, so each round sees the result of
        // the move before it.
        place(layer->items, wanted, [&](Item* item, std::size_t from, std::size_t to) {
            Run<CommandItemReorder>(&mProject, layer, item, std::uint64_t(from), std::uint64_t(to));
        });
    }
}

} // namespace

// Success is judged by `error` being empty at the end, which both an exception and a failure kept
// by the run prevent.
bool ApplyMergedProject(Project& project, const nlohmann::json& merged, std::string& error) {
    std::string text;
    // Writing the project out gives its records the form a project file has, so they can be
    // compared directly with the merged ones.
    if (!WriteProjectText(project, text, &error)) {
        error = "the open project cannot be written : " + error;
        return false;
    }
    // With exceptions switched off, the parser reports bad text as a discarded value, tested next.
    const Value now = Value::parse(text, nullptr, false);
    if (now.is_discarded()) {
        error = "the open project's text does not read back";
        return false;
    }
    if (!ReadsAsProject(project, merged, error)) {
        return false;
    }
    // The entries point into `now` and `merged`, which both live until the function returns.
    const Version nowVersion = IndexOf(now), mergedVersion = IndexOf(merged);
    CommandManager& commands = CommandManager::Get();
    commands.BeginBatch(Localize("Project - Merge"), kIconStageMerge);
    MergeRun run(project, nowVersion, mergedVersion);
    // Exceptions are caught here so that EndBatch() is reached and the batch does not stay open.
    // What was done before the exception remains in that batch.
    try {
        run.TakeOut();
        run.PutIn();
        run.Change(now, merged);
        run.Order();
    } catch (const std::exception& fault) {
        error = fault.what();
    }
    commands.EndBatch();
    try {
        // Rebuilt after a failed run too, since assets may have changed by then. A failure here is
        // only logged and does not alter the result.
        project.assetDictionary.Rebuild(&project);
    } catch (const std::exception& fault) {
        Logger::Instance().Log(LogLevel::Warning, "ApplyMergedProject() -> asset dictionary : {}",
                               fault.what());
    }
    // The text of an exception takes precedence over the message kept by the run.
    if (run.Failed() && error.empty()) {
        error = run.Error();
    }
    if (!error.empty()) {
        Logger::Instance().Log(LogLevel::Warning, "ApplyMergedProject() -> {}", error);
        return false;
    }
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
