/*
 * Gathers the files a saved project needs on a client and writes them as a JSON list beside the
 * project. Save first collects assets from the stages and object layers and model paths from the
 * global indicator configuration, then turns them into entries with checksum and size. Files that
 * are missing or lie outside the project folder are logged or counted and left out without failing
 * the save. One set of relative paths, shared by assets, their companions and the indicator
 * models, keeps these entries unique.
 */
#include "Tarn/Studio/IntegrationUI/AR/DownloadListSaver.h"

#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>
#include <tsl/ordered_set.h>

#include "Tarn/Core/Crc32.h"
#include "Tarn/Core/FileHelpers.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARStage.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARTemplates.h"
#include "Tarn/Studio/IntegrationUI/ARModel/IndicatorConfigAR.h"
#include "Tarn/Core/TransferPath.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetCompanionFiles.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableBinding.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/JsonText.h"

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;

namespace {

constexpr const char* kIndicatorSections[] = {"ground", "turnspot", "indoor", "nextstep"};

// Uses the overload that reports errors through a code, so a file that cannot be measured yields 0
// instead of an exception.
std::uint32_t FileSize32(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0u : static_cast<std::uint32_t>(size);
}

nlohmann::ordered_json Entry(std::uint32_t checksum, const std::string& path, std::uint32_t size) {
    nlohmann::ordered_json entry;
    entry["checksum"] = checksum;
    entry["path"] = path;
    entry["size"] = size;
    return entry;
}

// The set keeps insertion order and drops repeats, so an asset used by several items is handled
// once, at the place where it was first met, and the list comes out in a stable order.
void CollectAsset(const AssetReference& reference, tsl::ordered_set<Asset*>& assets) {
    if (reference.isValid()) assets.insert(reference.asset);
}

// Missing sections and values of an unexpected type are passed over, so a partial configuration
// adds what it has. An empty path can get into the set; Save drops it later.
void CollectModelPaths(const nlohmann::ordered_json& config, tsl::ordered_set<std::string>& paths) {
    for (const char* name : kIndicatorSections) {
        const auto section = config.find(name);
        if (section == config.end() || !section->is_object()) continue;
        const auto models = section->find("models");
        if (models == section->end() || !models->is_array()) continue;
        for (const nlohmann::ordered_json& model : *models) {
            if (!model.is_object()) continue;
            const auto asset = model.find("asset");
            // A model without a file path adds nothing.
            if (asset != model.end() && asset->is_string()) paths.insert(asset->get<std::string>());
        }
    }
}

/// The model files the built-in indicator configuration names: the navigation app's own models,
/// which a project carries only when its author puts its own files at those places.
const tsl::ordered_set<std::string>& BuiltInModelPaths() {
    // Collected once, on first use, with the same walk as for the project's own configuration, so
    // that the paths compare as equal text.
    static const tsl::ordered_set<std::string> paths = [] {
        tsl::ordered_set<std::string> collected;
        CollectModelPaths(PlainTemplateValue(IndicatorTemplateText()), collected);
        return collected;
    }();
    return paths;
}

} // namespace

// nullptr converts to a pointer but not to an integer, so this picks the private overload, where
// null means that the checksum is computed from the file.
bool DownloadListSaver::Save(Project* project) { return Save(project, nullptr); }

bool DownloadListSaver::Save(Project* project, std::uint32_t projectChecksum) {
    // The address of the by-value parameter stays valid for the whole call, which is as long as it
    // is used.
    return Save(project, &projectChecksum);
}

bool DownloadListSaver::Save(Project* project, const std::uint32_t* projectChecksum) {
    Logger& log = Logger::Instance();
    if (project == nullptr || project->path.empty()) {
        log.Log(LogLevel::Debug, "DownloadListSaver::Save() -> project is not saved to a disk yet");
        return false;
    }
    const fs::path projectFile = project->path;
    const fs::path folder = projectFile.parent_path();
    const fs::path listFile = DownloadListPath(projectFile);

    tsl::ordered_set<Asset*> assets;
    for (Stage* stage : project->stages) {
        if (stage == nullptr) continue;
        if (auto* ar = static_cast<AppendixARStage*>(stage->GetAppendix(typeid(AppendixARStage)))) {
            CollectAsset(ar->map, assets);
            CollectAsset(ar->ibl, assets);
            CollectAsset(ar->hf, assets);
        }
        for (Layer* layer : stage->layers) {
            // Items on layers of another type do not contribute assets.
            if (layer == nullptr || layer->layerType != kLayerObject) continue;
            for (Item* item : layer->items) {
                if (ItemAssetable* assetable =
                            item != nullptr ? item->asItemAssetable() : nullptr) {
                    CollectAsset(assetable->assetReference, assets);
                }
            }
        }
    }
    tsl::ordered_set<std::string> modelPaths;
    if (auto* appendix =
                static_cast<AppendixARProject*>(project->GetAppendix(typeid(AppendixARProject)))) {
        // Null when the global configuration is not alive and visible; the list then carries no
        // indicator models.
        IndicatorConfigAR* indicator = appendix->GlobalIndicatorConfig();
        nlohmann::ordered_json body;
        if (indicator != nullptr && indicator->body != nullptr &&
            indicator->body->serialize(body)) {
            CollectModelPaths(body, modelPaths);
        }
    }

    // Assets alone decide whether a list is written; indicator models by themselves do not keep
    // one. Removing a file that does not exist is no error for fs::remove, so the warning appears
    // only when an existing list could not be deleted.
    if (assets.empty()) {
        std::error_code error;
        if (fs::remove(listFile, error); error) {
            log.Log(LogLevel::Warning, "DownloadListSaver::Save() -> cannot remove {} : {}",
                    listFile.string(), error.message());
        }
        log.Log(LogLevel::Debug, "DownloadListSaver::Save() -> no assets found");
        return false;
    }

    nlohmann::ordered_json list;
    nlohmann::ordered_json& entries = list["assets"] = nlohmann::ordered_json::array();
    std::set<std::string> listed; // each file once, also when several assets name it
    // The project file is the first entry. Its path is the bare file name, because the list is
    // relative to the folder that holds it.
    entries.push_back(
            Entry(projectChecksum != nullptr ? *projectChecksum : ComputeFileChecksum(projectFile),
                  projectFile.filename().string(), FileSize32(projectFile)));
    for (Asset* asset : assets) {
        std::error_code error;
        // A checksum of 0 is treated like a missing file, since the stored value is written to the
        // entry without being computed again.
        if (asset->checksum == 0 || !fs::exists(asset->path, error)) {
            log.Log(LogLevel::Warning,
                    "DownloadListSaver::Save() -> file not exists : {}, skipped (asset {})",
                    asset->path.string(), asset->GetName());
            continue;
        }
        // Only a file inside the project folder can be fetched beside the project.
        std::string relative;
        if (!TransferPathOf(folder, asset->path, relative)) {
            log.Log(LogLevel::Warning,
                    "DownloadListSaver::Save() -> outside the project folder : {}, skipped "
                    "(asset {})",
                    asset->path.string(), asset->GetName());
            continue;
        }
        // insert reports true only for a path not seen before. For example, asset A with companion
        // B, plus an indicator model that also names B, gives three entries: the project, A and B.
        if (listed.insert(relative).second) {
            entries.push_back(Entry(asset->checksum, relative, FileSize32(asset->path)));
        }
        // The files the asset names go with it: a client cannot show a model without them.
        for (const AssetCompanion& companion : AssetCompanionFiles::Find(asset->path)) {
            std::string named;
            if (!companion.found) {
                log.Log(LogLevel::Warning,
                        "DownloadListSaver::Save() -> file not exists : {}, skipped (named by {})",
                        companion.path.string(), companion.namedBy.string());
            } else if (!TransferPathOf(folder, companion.path, named)) {
                log.Log(LogLevel::Warning,
                        "DownloadListSaver::Save() -> outside the project folder : {}, skipped "
                        "(named by {})",
                        companion.path.string(), companion.namedBy.string());
            } else if (listed.insert(named).second) {
                // Companions carry no stored checksum here, so the file is read to compute one,
                // but only after the path has proved to be new.
                entries.push_back(Entry(ComputeFileChecksum(companion.path), named,
                                        FileSize32(companion.path)));
            }
        }
    }
    std::size_t builtInLeftOut = 0;
    for (const std::string& path : modelPaths) {
        fs::path resolved;
        std::error_code error;
        if (path.empty()) continue; // no model chosen
        // The reverse of the step for assets: the configuration holds a relative path as text,
        // which is resolved to a file under the project folder and refused when it would leave it.
        if (!ResolveTransferPath(folder, path, resolved)) {
            log.Log(LogLevel::Warning,
                    "DownloadListSaver::Save() -> outside the project folder : {}, skipped", path);
            continue;
        }
        // A directory at that path is rejected too, and with an error code the test yields false
        // instead of throwing.
        if (!fs::is_regular_file(resolved, error)) {
            // The built-in names are the app's own models: no fault of the project when it does
            // not carry files of its own there, so they are counted, not warned about one by one.
            if (BuiltInModelPaths().count(path) != 0) {
                ++builtInLeftOut;
            } else {
                log.Log(LogLevel::Warning,
                        "DownloadListSaver::Save() -> file not exists : {}, skipped", path);
            }
            continue;
        }
        // The path is compared as it is written in the configuration, so a model already listed as
        // an asset is skipped when both have the same text.
        if (listed.insert(path).second) {
            entries.push_back(Entry(ComputeFileChecksum(resolved), path, FileSize32(resolved)));
        }
    }

    // One summary line stands in for a message per built-in model.
    if (builtInLeftOut > 0) {
        log.Log(LogLevel::Info,
                "DownloadListSaver::Save() -> built-in indicator models without a file in the project "
                "folder : {}",
                builtInLeftOut);
    }
    std::string replaced;
    // Replacement does not stop the save: the list is still written, and the affected text is only
    // reported.
    const std::string text = DumpJsonText(list, 4, &replaced);
    if (!replaced.empty()) {
        log.Log(LogLevel::Warning,
                "DownloadListSaver::Save() -> paths that are not UTF-8 are written with "
                "replacement characters : {}",
                replaced);
    }
    // Written as the project file is: whole or not at all, never through a link planted at a
    // name beside it.
    std::string reason;
    if (!WriteFileAtomically(listFile, text, 0666, &reason)) {
        log.Log(LogLevel::Fatal, "DownloadListSaver::Save() -> cannot write {} : {}",
                listFile.string(), reason);
        return false;
    }
    log.Log(LogLevel::Info, "DownloadListSaver::Save() -> {}", listFile.string());
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
