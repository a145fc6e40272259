#pragma once

#include "Tarn/Http/Cookies.h"
#include "Tarn/Studio/IntegrationUI/Cloud/SyncDownloadSessionImpl.h"
#include "Tarn/Studio/IntegrationUI/Cloud/TransferManifest.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Tarn::Studio::IntegrationUI {

struct CloudServices;

/// One file to offer the server; status as DownloadQueueEntry's. failed tells a file the server
/// did not take (or that could not be sent at all).
struct UploadQueueEntry {
    int index = 0;
    std::string snapshotId;
    std::string path; // relative to the project folder
    std::uint32_t checksum = 0;
    std::uint32_t size = 0;
    std::atomic<int> status{-1};
    std::atomic<bool> failed{false};
};

/// The version that refused an upload: the project's latest snapshot and who made it.
struct NewerVersion {
    std::string snapshotId;
    std::string author;
    std::string message; ///< the server's words ("a newer version by NAME exists")
};

/**
 * Sends a project to the server as a new snapshot: submits its name, description and parent
 * snapshot, has the ids the server gives recorded in the project and saved, then offers every
 * file of the project's manifest as it stands after that save (the project file, its download
 * list, every asset file and the files those name) to the server in batches of four, uploading
 * only what the server does not already hold.
 *
 * Once every file has been taken the snapshot is finished ("/api/v1/app/project/finish"): the
 * server lists only finished snapshots, so an upload cut off half-way never shows as one to
 * download.
 *
 * Paths of the download list must stay inside the project folder (ResolveTransferPath): a list
 * naming "../../.ssh/id_rsa" never sends that file. A file the server refuses, or that cannot be
 * read (or is 4 GiB or larger), counts as failed, and the session then ends failed without
 * finishing the snapshot; so does a finish the server refuses. failureText() says why.
 *
 * Stepped once per frame on the main thread; everything that touches the project or its file
 * runs there, through the project's calls (TransferProject). Replies run on the HTTP thread pool and write only state shared with them, so a
 * cancelled or deleted session is never touched by a late reply.
 */
class SyncUploadSessionImpl {
public:
    /// saveAs is run when the project has no file to save into (the "Save Project As.." action).
    SyncUploadSessionImpl(const CloudServices& services, Http::Cookies cookies,
                          TransferProject project, std::string name, std::string description,
                          std::function<void()> saveAs = {});
    ~SyncUploadSessionImpl();
    SyncUploadSessionImpl(const SyncUploadSessionImpl&) = delete;
    SyncUploadSessionImpl& operator=(const SyncUploadSessionImpl&) = delete;

    /// The project was merged with this snapshot: the new snapshot names it as its second
    /// parent (the form field "merged"). Before start.
    void setMergedParent(std::string snapshotId) { mMergedParent = std::move(snapshotId); }

    /// Only from new or failed (failed starts over); the state becomes started.
    bool start();
    /// One step; true once the session has ended.
    bool process();
    /// The project stage; whether the server took the project and it was saved.
    bool processProjectSubmit();
    /// The file stage; whether every file has ended.
    bool processAssetQueue();
    /// Offers one queued file to the server (and uploads it when the server lacks it).
    void uploadAssetInQueueAt(std::size_t index);
    void cancel();

    SessionState state() const;
    std::size_t finishedCount() const { return mFinished; }
    std::size_t queueLength() const;
    /// Files that failed, and the finish when it failed.
    std::size_t failedCount() const;
    /// What went wrong, one "path: reason" (or "the project: ", "the snapshot's finish: ") per
    /// failure; empty while nothing did.
    std::string failureText() const;
    /// When the server refused the upload because a newer version of the project exists (409),
    /// that version; the author is offered a merge with it.
    std::optional<NewerVersion> newerVersion() const;
    /// The snapshot the server made of the upload (empty until its reply has been taken).
    const std::string& snapshotId() const { return mSnapshotId; }

    struct Shared;

private:
    void buildQueue();
    /// Tells the server that the snapshot holds every file.
    void finishSnapshot();
    /// Keeps the project as uploaded beside it, as the base of a later merge (ProjectBase).
    void recordBase();

    const CloudServices& mServices; // not owned
    Http::Cookies mCookies;
    TransferProject mProject;
    TransferManifest mManifest; ///< the project as its files were queued
    std::string mSnapshotId;    ///< the new snapshot, once the server gave it
    std::string mName;
    std::string mDescription;
    std::string mMergedParent;
    std::function<void()> mSaveAs;
    int mPhase = 0;
    bool mSubmitted = false;
    bool mAssetsFinished = false;
    std::size_t mRunning = 0;
    std::size_t mFinished = 0;
    std::shared_ptr<Shared> mShared;
};

} // namespace Tarn::Studio::IntegrationUI
