#pragma once

#include "Tarn/Http/Cookies.h"
#include "Tarn/Studio/IntegrationUI/Cloud/SyncUploadSessionImpl.h"
#include "Tarn/Studio/IntegrationUI/Cloud/TransferManifest.h"
#include "Tarn/Studio/IntegrationUI/Merge/ProjectMerge.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

struct CloudServices;
class SyncDownloadSessionImpl;

/**
 * A merge of the open project with another version of it, from the base both were made from
 * (the one kept beside the project, ProjectBase): their version is the server's newer snapshot,
 * downloaded first into a folder of its own in the project's hidden folder ".tessary", or
 * another copy of the project on the disk (File > Merge Project...).
 *
 * Once ready, the conflicts are known and each takes a choice (mine until chosen otherwise);
 * apply brings the merged project in as one undoable history entry and copies the asset files
 * the merged project takes from their copy into the project's folder (only paths inside it).
 * Nothing of the open project changes before apply, and a merge that fails changes nothing.
 * The open project is reached through its calls (TransferProject): mine is its text as it stands
 * when the merge is prepared. Stepped once per frame on the main thread.
 */
class ProjectMergeSession {
public:
    enum class Stage { New, Downloading, Ready, Applied, Failed };

    /// Their version is the server's snapshot that refused an upload.
    ProjectMergeSession(const CloudServices& services, Http::Cookies cookies,
                        TransferProject current, NewerVersion theirs);
    /// Their version is another copy of the project on the disk.
    ProjectMergeSession(TransferProject current, std::filesystem::path otherFile);
    ~ProjectMergeSession();
    ProjectMergeSession(const ProjectMergeSession&) = delete;
    ProjectMergeSession& operator=(const ProjectMergeSession&) = delete;

    /// Only once, from new.
    bool start();
    /// One step; true once the merge is ready or has failed.
    bool process();
    void cancel();

    Stage stage() const { return mStage; }
    /// Why the merge failed (empty while it did not).
    const std::string& failure() const { return mFailure; }
    /// Who made their version (the server's author; empty for a file).
    const std::string& theirAuthor() const { return mTheirs.author; }
    /// The snapshot the base is (the merged snapshot's second parent when it is uploaded).
    const std::string& baseSnapshot() const { return mBaseSnapshot; }

    /// The conflicts of the merge (when ready).
    const std::vector<MergeConflict>& conflicts() const;
    /// The choice of a conflict by its object's uuid.
    MergeChoice choice(const std::string& uuid) const;
    void choose(const std::string& uuid, MergeChoice choice) { mChoices[uuid] = choice; }
    void chooseAll(MergeChoice choice);
    /// Selects the conflicting objects that the open project holds, so that the view shows
    /// them while the author chooses; the number selected.
    std::size_t selectConflicts();

    /// Brings the merged project in (when ready); false, with the reason in failure(), when it
    /// could not be.
    bool apply();

private:
    bool prepare(const std::filesystem::path& theirFile, const std::filesystem::path& theirFolder);
    void fail(std::string why);
    void removeDownload();

    const CloudServices* mServices = nullptr; // not owned
    Http::Cookies mCookies;
    TransferProject mProject;
    std::filesystem::path mProjectFile; ///< the open project's file, when the merge started
    NewerVersion mTheirs;
    std::filesystem::path mOtherFile;
    std::filesystem::path mTheirFolder;
    std::filesystem::path mDownloadFolder; ///< made for the download, removed at the end
    std::unique_ptr<SyncDownloadSessionImpl> mDownload;
    std::optional<ProjectMerge> mMerge;
    std::map<std::string, MergeChoice> mChoices;
    std::string mBaseSnapshot;
    std::string mFailure;
    Stage mStage = Stage::New;
};

} // namespace Tarn::Studio::IntegrationUI
