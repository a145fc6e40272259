/*
 * Wraps one project in four callbacks that read its manifest, store the server's ids, apply a
 * merged version and select objects. Each callback holds the project by reference and works on its
 * state at the moment of the call, so nothing is kept between calls. The default save turns the
 * project into text and writes that over its file, reporting failure through its result and the
 * log.
 */
#include "Tarn/Studio/IntegrationUI/CloudDocument/DocumentTransferProject.h"

#include "Tarn/Core/FileHelpers.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/IntegrationUI/CloudDocument/ProjectTransferList.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/MergedProjectApply.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"

#include <utility>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

bool WriteProjectFileQuietly(Project& project) {
    if (project.path.empty()) return false;
    std::string text;
    std::string reason;
    std::string replaced;
    // The text is complete in memory before the file is touched, so a failure to produce it leaves
    // the file on disk as it was. Both steps are given the same reason, which lets one log line
    // serve either failure.
    if (!WriteProjectText(project, text, &reason, &replaced) ||
        !WriteFileAtomically(project.path, text, 0666, &reason)) {
        Logger::Instance().Log(LogLevel::Warning,
                               "WriteProjectFileQuietly() -> file cannot be written : {} ({})",
                               project.path.string(), reason);
        return false;
    }
    // Replaced characters are only a warning: the file has been written by now, so the result
    // stays true.
    if (!replaced.empty()) {
        Logger::Instance().Log(LogLevel::Warning,
                               "WriteProjectFileQuietly() -> texts that are not UTF-8 are "
                               "written with replacement characters : {} ({})",
                               project.path.string(), replaced);
    }
    return true;
}

namespace {

TransferManifest ManifestOf(Project& project, TransferManifest::Depth depth) {
    TransferManifest manifest;
    // Must come before the ids are filled in, because the assignment replaces the whole manifest.
    if (depth == TransferManifest::Files) manifest = ProjectTransferList::Build(project);
    if (depth == TransferManifest::Text) {
        std::string reason;
        if (!WriteProjectText(project, manifest.projectText, &reason)) {
            Logger::Instance().Log(LogLevel::Warning,
                                   "TransferProjectOf() -> the project's text cannot be written "
                                   ": {}",
                                   reason);
            // Drops whatever a failed write left behind, so that no partial project text is handed
            // on; the ids and the path below are still filled in.
            manifest.projectText.clear();
        }
    }
    manifest.projectFile = project.path;
    manifest.cloudProject = project.syncProject;
    manifest.cloudSnapshot = project.syncSnapshot;
    manifest.checksum = project.checksum;
    return manifest;
}

} // namespace

TransferProject TransferProjectOf(Project& project, std::function<bool(Project&)> save) {
    // Calling an empty std::function throws, so the default is put in before the lambda captures
    // it.
    if (!save) save = WriteProjectFileQuietly;
    TransferProject calls;
    calls.manifest = [&project](TransferManifest::Depth depth) {
        return ManifestOf(project, depth);
    };
    calls.saveWithIds = [&project, save = std::move(save)](const std::string& cloudProject,
                                                           const std::string& cloudSnapshot) {
        // Both ids are set before the save runs, so that it sees the new values; they stay in the
        // project even when the save returns false.
        project.syncProject = cloudProject;
        project.syncSnapshot = cloudSnapshot;
        return save(project);
    };
    calls.applyMerged = [&project](const nlohmann::json& merged, std::string& error) {
        return ApplyMergedProject(project, merged, error);
    };
    calls.select = [&project](const std::vector<std::string>& uuids) {
        std::vector<Identifiable*> objects;
        for (const std::string& uuid : uuids) {
            Identifiable* object = project.FindObject(DecodeUUID(uuid));
            if (object != nullptr && IsAliveAndInDocument(object)) objects.push_back(object);
        }
        // When no uuid leads to a live object, the present selection is kept and the result is 0.
        // With three different uuids of which one belongs to a deleted object, two objects are
        // selected and 2 is returned.
        if (!objects.empty()) project.selection.Assign(objects.data(), objects.size());
        return objects.size();
    };
    return calls;
}

} // namespace Tarn::Studio::IntegrationUI
