#pragma once

#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/// One snapshot of a server project, as the project list gives it.
struct CloudSnapshot {
    std::string id;
    std::string authorEmail;
    std::string description;
    /// The snapshots it was made from: none for a project's first, one for an upload, two for
    /// a merge (the version it was made on top of, then the one merged in).
    std::vector<std::string> parents;
};

/// A server project with its snapshots (the upload popup reads only id and name).
struct CloudProject {
    std::string id;
    std::string name;
    std::vector<CloudSnapshot> snapshots;
};

/// How the download dialog lists a snapshot: its id and description, its author, and what it
/// was made from ("from" a parent, or "merge of" two), each parent by its short id and author.
std::string SnapshotLabel(const CloudProject& project, const CloudSnapshot& snapshot);

/// The state of a transfer popup's inner object.
enum TransferState : int {
    TRANSFER_IDLE = 0,
    TRANSFER_LIST_REQUESTED = 1,
    TRANSFER_READY = 2,
    TRANSFER_RUNNING = 3,
    TRANSFER_FAILED = 4,
    TRANSFER_SUCCEEDED = 5,
};

/// A project list reply read for a popup, with its preselection.
struct CloudProjectList {
    std::vector<CloudProject> projects;
    int selectedProject = -1;  ///< index, -1 for none ("New" in the upload popup)
    int selectedSnapshot = -1; ///< index into the selected project's snapshots
};

/**
 * Reads "/api/v1/app/project/list" (an array, or an object whose member values are the
 * projects) and preselects the project whose id is the current project's cloud id, else the first
 * one, and its first snapshot. The download popup can go on (TRANSFER_READY) only with a snapshot
 * selected; otherwise TRANSFER_FAILED. Unreadable JSON fails too.
 */
TransferState ReadDownloadProjectList(const std::string& body, const std::string& currentProjectId,
                                      CloudProjectList& list);
/**
 * The same for the upload popup: the project with the current id is selected (none: "New"); the
 * name becomes its name, or with none selected the fallback (the project file's stem). READY
 * unless the JSON is unreadable.
 */
TransferState ReadUploadProjectList(const std::string& body, const std::string& currentProjectId,
                                    const std::string& fallbackName, CloudProjectList& list,
                                    std::string& name);

} // namespace Tarn::Studio::IntegrationUI
