/*
 * Copies stages out of a project file's JSON into an open project. The document is held in memory;
 * for each stage the unwanted parts are blanked in place, the provider finds the matching object
 * or creates one, and the stage reader fills it. What follows depends on that match: a new stage
 * is put into a group through an undoable command, while an existing one gets its former group and
 * its non-plan items back. A built-in preset goes through the same provider and reader with a
 * provider of its own, but records its group changes differently.
 */
#include "Tarn/Studio/IntegrationUI/ProjectFile/StageImport.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupableAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/DeserializerRegistry.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Serializer.h"
#include "Tarn/Studio/IntegrationUI/Document/StagePresets.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupableMove.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// Compared as doubles, so a type written as 2.0 equals the constant 2. A layer without a numeric
// type is not a plan layer, and its items are dropped by the filter.
bool IsPlanLayerType(const nlohmann::json& layer) {
    auto type = layer.find("layerType");
    if (type == layer.end() || !type->is_number()) {
        return false;
    }
    const auto value = type->get<double>();
    return value == double(kLayerShape) || value == double(kLayerSymbol) ||
           value == double(kLayerRoute);
}

/// Empties a member, keeping its JSON type.
void Empty(nlohmann::json& object, const char* key) {
    // A missing member is not added, and a number, boolean or null is left alone.
    auto member = object.find(key);
    if (member == object.end()) {
        return;
    }
    if (member->is_array()) *member = nlohmann::json::array();
    else if (member->is_object()) *member = nlohmann::json::object();
    else if (member->is_string()) *member = "";
}

// Works on the element in place, so the caller keeps a copy if it needs the original. Plan layers
// keep their items but lose each item's appendices; other layers lose the items themselves.
// Anything that does not have the expected JSON type is passed over, leaving its refusal to the
// reader.
void ApplyImportFilter(nlohmann::json& stage) {
    if (!stage.is_object()) {
        return;
    }
    Empty(stage, "appendices");
    auto layers = stage.find("layers");
    if (layers == stage.end() || !layers->is_array()) {
        return;
    }
    for (nlohmann::json& layer : *layers) {
        if (!layer.is_object()) {
            continue;
        }
        auto items = layer.find("items");
        if (IsPlanLayerType(layer)) {
            if (items != layer.end() && items->is_array()) {
                for (nlohmann::json& item : *items) {
                    if (item.is_object()) Empty(item, "appendices");
                }
            }
        } else {
            Empty(layer, "items");
        }
        Empty(layer, "appendices");
    }
}

/// The existing layers a read over a stage must not empty: those of other types than Shape,
/// Symbol and Route, with the items they hold now.
struct KeptLayer {
    Layer* layer;
    std::vector<Item*> items;
};

// Has to run before the reader, since it copies the item lists as they are now. Whether a layer is
// kept depends on the type in the JSON, the same test the filter uses, so the layers remembered
// here are the ones whose items the filter blanked.
std::vector<KeptLayer> KeepOtherLayers(const nlohmann::json& stage, const Provider& provider) {
    std::vector<KeptLayer> kept;
    auto layers = stage.is_object() ? stage.find("layers") : stage.end();
    if (layers == stage.end() || !layers->is_array()) {
        return kept;
    }
    for (const nlohmann::json& element : *layers) {
        Identifiable* found = element.is_object() ? provider.Find(element) : nullptr;
        Layer* layer = found != nullptr ? found->asLayer() : nullptr;
        if (layer != nullptr && !IsPlanLayerType(element)) {
            kept.push_back({layer, layer->items});
        }
    }
    return kept;
}

} // namespace

// Starts with a JSON null, so the stage count is 0 until a document is loaded or set.
StageImport::StageImport() : mDocument(std::make_unique<nlohmann::json>()) {}
// Defined here because the header only forward-declares the JSON type, and the unique_ptr needs
// the complete type to delete it.
StageImport::~StageImport() = default;

bool StageImport::load(const std::filesystem::path& path) {
    mPath = path.string();
    std::ifstream is(path, std::ios::binary);
    if (!is.is_open()) {
        Logger::Instance().Log(LogLevel::Fatal, "StageImport::load() -> file does not exists : {}",
                               mPath);
        return false;
    }
    // The arguments turn exceptions off: bad text gives a discarded value, and the document held
    // before stays in place. Any valid JSON is accepted, and one that is not an object simply has
    // no stages.
    nlohmann::json document = nlohmann::json::parse(is, nullptr, false);
    if (document.is_discarded()) {
        Logger::Instance().Log(LogLevel::Fatal, "StageImport::load() -> not a JSON text : {}",
                               mPath);
        return false;
    }
    *mDocument = std::move(document);
    return true;
}

// The path is not touched, so without an earlier load it is empty and the closing log line of an
// import is left out.
void StageImport::setDocument(const nlohmann::json& document) { *mDocument = document; }

std::size_t StageImport::StageCount() const {
    if (!mDocument->is_object()) {
        return 0;
    }
    auto stages = mDocument->find("stages");
    return stages != mDocument->end() && stages->is_array() ? stages->size() : 0;
}

Stage* StageImport::ImportStage(std::size_t index, Project* project, ResolveMode mode) {
    if (index >= StageCount()) {
        return nullptr;
    }
    nlohmann::json& element = (*mDocument)["stages"][index];
    // InflateStage reads the element from the document by its index, so the filter has to change
    // the document itself. The copy is put back afterwards, whether or not the stage could be
    // read, so the same element can be imported again in full.
    nlohmann::json kept = element;
    ApplyImportFilter(element);
    Stage* stage = InflateStage(index, project, mode);
    (*mDocument)["stages"][index] = std::move(kept);
    return stage;
}

// Decides between creating and reading over by whether the provider finds a stage for the element.
// Called directly, it applies no filter, yet the non-plan layers of an existing stage still get
// their old items back.
Stage* StageImport::InflateStage(std::size_t index, Project* project, ResolveMode mode) {
    if (project == nullptr || index >= StageCount()) {
        return nullptr;
    }
    const nlohmann::json& element = (*mDocument)["stages"][index];
    mProvider.Reset(project, mode);
    Identifiable* found = mProvider.Find(element);
    Stage* stage = found != nullptr ? found->asStage() : nullptr;
    const bool created = stage == nullptr;
    // Noted before the read, which may change the stage's group.
    StageGroup* formerGroup = stage != nullptr ? stage->stageGroup : nullptr;
    std::vector<KeptLayer> keptLayers;
    if (created) {
        stage = mProvider.Resolve<Stage>(element);
    } else {
        keptLayers = KeepOtherLayers(element, mProvider);
    }
    // The reader is chosen by the two constants and not by a version found in the document.
    DeserializerBase* reader = LookupStageDeserializer(kFileFormatVersion, kProjectFileFormat);
    bool read = stage != nullptr && reader != nullptr && !mProvider.Failed();
    if (read) {
        mProvider.Invalidate(stage, element);
        read = reader->deserialize(stage, &element, &mProvider, nullptr) && !mProvider.Failed();
    }
    if (!read) {
        Logger::Instance().Log(LogLevel::Fatal, "Loader::Deserialize() -> invalid format");
        // Only a stage made by this call is removed. It is taken out of its group's list before it
        // is destroyed, so that no dangling pointer stays there.
        if (created && stage != nullptr) {
            if (stage->stageGroup != nullptr) {
                auto& children = stage->stageGroup->children;
                children.erase(std::remove(children.begin(), children.end(), stage),
                               children.end());
            }
            project->DestroyObject(stage);
        }
        mProvider.ClearFailure();
        return nullptr;
    }
    for (KeptLayer& layer : keptLayers) {
        // The read may have destroyed a layer noted earlier, so this is checked before the pointer
        // is used.
        if (!ReferenceInfo::IsAlive(layer.layer)) continue;
        layer.layer->items = std::move(layer.items);
        // The parent is set again because these items were put back behind the reader's back, by
        // replacing the list.
        for (Item* item : layer.layer->items) {
            if (item != nullptr) item->SetParent(layer.layer);
        }
        layer.layer->pending |= Statable::kPendingRefresh;
    }
    if (created) {
        // The reader hooked the stage under the group its file names; it joins the current
        // group through the add command only, so that it stands in one list once.
        mProvider.AttachToParent(stage, element);
        if (StageGroup* group = stage->stageGroup) {
            auto& children = group->children;
            children.erase(std::remove(children.begin(), children.end(), stage), children.end());
        }
        // The project's flat stage list is what the file stores; an undone stage is hidden and
        // therefore not written.
        if (std::find(project->stages.begin(), project->stages.end(), stage) ==
            project->stages.end()) {
            project->stages.push_back(stage);
        }
        // The group named in the file does not decide where a new stage goes: the user's current
        // group does, or the root when none is current.
        StageGroup* target = project->selection.currentStageGroup != nullptr
                                     ? project->selection.currentStageGroup
                                     : project->root;
        auto* command = CommandManager::Get().Push<CommandStageGroupableAddOrRemove<0>>(
                CommandAction::Applied, stage, target);
        // Pushing only records the command, so redo() makes the change. When Push returns null, a
        // temporary command makes the same change without a history entry, and the stage still
        // reaches its group.
        if (command != nullptr) {
            command->redo();
        } else {
            CommandStageGroupableAddOrRemove<0>(stage, target).redo();
        }
    } else {
        // Read over in place: it stays in the list it was in.
        if (formerGroup != nullptr && stage->stageGroup != formerGroup) {
            // If the stage stood in group A and the read put it under B, it is erased from B's
            // list and its pointer goes back to A, whose list is not edited here.
            auto& children = stage->stageGroup != nullptr ? stage->stageGroup->children
                                                          : formerGroup->children;
            children.erase(std::remove(children.begin(), children.end(), stage), children.end());
            stage->stageGroup = formerGroup;
        }
        mProvider.AttachToParent(stage, element);
    }
    // Positions written in the file's system come into the project's.
    ConvertImportedStageCRS(stage, *mDocument);
    if (!mPath.empty()) {
        Logger::Instance().Log(LogLevel::Info, "Loader::InflateStage() -> index : {}, {}", index,
                               mPath);
    }
    return stage;
}

// Stages that cannot be read are skipped and not counted: a file with three stages, one of them
// refused, gives 2. A readable file without stages gives 0, which keeps it apart from the -1 of a
// failed load.
int ImportProjectStages(const std::filesystem::path& path, Project* project, ResolveMode mode) {
    StageImport import;
    if (!import.load(path)) {
        return -1;
    }
    int imported = 0;
    for (std::size_t index = 0; index < import.StageCount(); ++index) {
        imported += import.ImportStage(index, project, mode) != nullptr ? 1 : 0;
    }
    // The whole history goes, including the add entries this import pushed for stages that were
    // new.
    if (mode == ResolveMode::Upsert) {
        CommandManager::Get().Reset();
    }
    return imported;
}

// Uses a local provider, so it shares no state with a running StageImport, and always works in
// Append mode.
Stage* AddPresetStage(std::string_view presetName, Project* project) {
    const StagePresetTable& presets = GetStagePresets();
    auto preset = presets.find(std::string(presetName));
    if (preset == presets.end() || project == nullptr) {
        return nullptr;
    }
    // A preset text that does not parse gives a discarded value, which is not an object; no stage
    // is then resolved and the common failure branch below handles it.
    const nlohmann::json value = nlohmann::json::parse(preset->second, nullptr, false);
    Provider provider;
    provider.Reset(project, ResolveMode::Append);
    Stage* stage = value.is_object() ? provider.Resolve<Stage>(value) : nullptr;
    DeserializerBase* reader = LookupStageDeserializer(kFileFormatVersion, kProjectFileFormat);
    bool read = stage != nullptr && reader != nullptr && !provider.Failed();
    if (read) {
        provider.Invalidate(stage, value);
        read = reader->deserialize(stage, &value, &provider, nullptr) && !provider.Failed();
    }
    if (read) {
        provider.AttachToParent(stage, value);
        // A stage without a group counts as a failure, because the code after the check uses that
        // group without testing for null.
        read = !provider.Failed() && stage->stageGroup != nullptr;
    }
    if (!read) {
        Logger::Instance().Log(LogLevel::Fatal, "Loader::Deserialize() -> invalid format");
        if (stage != nullptr) {
            // The attachment may already have listed the stage, so it is unlinked before it is
            // destroyed.
            if (StageGroup* group = stage->stageGroup) {
                auto& children = group->children;
                children.erase(std::remove(children.begin(), children.end(), stage),
                               children.end());
            }
            project->DestroyObject(stage);
        }
        return nullptr;
    }
    // The project's flat stage list is what the file stores; an undone stage is hidden and
    // therefore not written.
    if (std::find(project->stages.begin(), project->stages.end(), stage) == project->stages.end()) {
        project->stages.push_back(stage);
    }

    // The attachment put the stage at the end of the root group: the history records that
    // insertion as done, and a move when the stage belongs in another group.
    StageGroup* root = stage->stageGroup;
    StageGroup* current = project->selection.currentStageGroup;
    CommandManager& commands = CommandManager::Get();
    // The stage already stands in the root's list, so the add is recorded without calling redo(),
    // which would apply the insertion again. The refresh mark is therefore set by hand.
    if (current == nullptr || current == root) {
        commands.Push<CommandStageGroupableAddOrRemove<0>>(CommandAction::Applied, stage, root);
        root->pending |= Statable::kPendingRefresh;
        return stage;
    }
    commands.BeginBatch();
    commands.Push<CommandStageGroupableAddOrRemove<0>>(CommandAction::Applied, stage, root);
    // The attached stage is the last child, so its index is the size less one: 3 in a root that
    // now has four children. It has to be taken before the move changes the list.
    const std::uint64_t from = root->children.size() - 1;
    auto* move = commands.Push<CommandStageGroupableMove>(CommandAction::Applied, stage, root, from,
                                                          current, std::uint64_t(-1));
    // Unlike the add, the move has not happened yet, so redo() carries it out. Without a recorded
    // command a temporary one does it, and the stage still ends up in the current group.
    if (move != nullptr) {
        move->redo();
    } else {
        CommandStageGroupableMove(stage, root, from, current, std::uint64_t(-1)).redo();
    }
    commands.EndBatch();
    return stage;
}

} // namespace Tarn::Studio::IntegrationUI
