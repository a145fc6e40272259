#pragma once

#include "Tarn/Http/Cookies.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace Tarn::Http {
class Session;
}

namespace Tarn::Studio::IntegrationUI {

struct CloudServices;
struct TransferManifest;

/// The state of a transfer session: new, started, failed or finished.
enum SessionState : int {
    SESSION_NEW = 0,
    SESSION_STARTED = 1,
    SESSION_FAILED = 2,
    SESSION_FINISHED = 3
};

/// One file of a server snapshot. Two are the same when path, checksum and size are equal.
struct SnapshotAsset {
    std::string assetId;
    std::string path; // relative to the project folder, '/'-separated
    std::uint32_t checksum = 0;
    std::uint32_t size = 0;
    bool operator==(const SnapshotAsset& other) const {
        return path == other.path && checksum == other.checksum && size == other.size;
    }
};

/// One file to fetch; its status is -1 pending, 0 running, above 0 the HTTP status it ended with
/// (1 for a transfer that ended without one). failed tells a file that did not arrive whole.
struct DownloadQueueEntry {
    int index = 0;
    std::string snapshotId;
    std::string assetId;
    std::string path;
    std::uint32_t checksum = 0;
    std::uint32_t size = 0;
    std::atomic<int> status{-1};
    std::atomic<bool> failed{false};
    /// Guarded by the session's lock: the final file, and while its replacement waits for the
    /// others, the temporary file beside it that holds the verified content.
    std::filesystem::path file;
    std::filesystem::path temporary;
};

/**
 * Brings one snapshot of a server project onto the disk: asks for the snapshot's file list,
 * works out which files are missing or out of date (over the current project, its download list
 * tells what is already there, as long as the file is still on the disk at its listed size),
 * and fetches the others, several at once (CloudServices::downloadsAtOnce): each file that
 * arrives starts the next one on its HTTP thread, so the frame rate does not bound the files a
 * second, and they go over connections kept alive from one file to the next.
 *
 * Nothing in the target folder changes until every file has arrived whole. Each file is received
 * into a temporary file beside its final name, created exclusively and never through a link, no
 * larger than the snapshot's size for it, and kept only when its size and CRC-32 match. Once all
 * are in, each replaces its final name (a rename in the same folder), and only then are files of
 * the old download list that the snapshot no longer has removed. A refused path, an error reply,
 * a broken, oversized or stalled transfer, or a cancel ends the session failed with the
 * temporary files and any folder it made removed: the folder is as it was, and failureText()
 * says which files failed and why.
 *
 * Every path from the server is checked to stay inside the target folder (ResolveTransferPath).
 * Stepped once per frame on the main thread (process); the replies run on the HTTP thread pool
 * and touch only state shared with them, so a session may be cancelled or deleted while a
 * transfer runs: the transfer then stops at once and removes its temporary file.
 */
class SyncDownloadSessionImpl {
public:
    SyncDownloadSessionImpl(const CloudServices& services, Http::Cookies cookies,
                            std::string snapshotId);
    /// Cancels what still runs.
    ~SyncDownloadSessionImpl();
    SyncDownloadSessionImpl(const SyncDownloadSessionImpl&) = delete;
    SyncDownloadSessionImpl& operator=(const SyncDownloadSessionImpl&) = delete;

    /// Into an existing folder; false unless new or failed, or when the folder does not exist.
    bool start(const std::filesystem::path& folder);
    bool start(const std::string& folderUtf8);
    /// Over the current project, into the folder of its file (its download list tells what is
    /// current).
    bool start(const TransferManifest& current);

    /// One step; true once the session has ended (finished or failed).
    bool process();
    /// The snapshot stage; whether the snapshot's list has been taken.
    bool processProjectSubmit();
    /// The file stage; whether every file has ended.
    bool processAssetQueue();
    /// Stops the session at once: a running transfer ends, temporary files go, the session fails
    /// and replies still to come change nothing.
    void cancel();

    SessionState state() const;
    /// The downloaded project file (empty until the snapshot names one).
    std::filesystem::path projectFilePath() const;
    std::size_t finishedCount() const { return mFinished; }
    std::size_t queueLength() const;
    const std::string& snapshotId() const { return mSnapshotId; }
    /// Files that failed or were refused so far.
    std::size_t failedCount() const;
    /// What went wrong, one "path: reason" per failed file (empty while nothing did).
    std::string failureText() const;

    struct Shared;

private:
    /// Asks for one page of the snapshot's file list; its reply asks for the next one while the
    /// server names one, then marks the list taken.
    static void requestFilePage(std::shared_ptr<Shared> shared, const Http::Session& request,
                                std::size_t offset, std::size_t pages);
    /// Starts fetching the next queued file not started yet on the HTTP thread pool; when it
    /// has arrived it starts the next one (nothing more once a file failed or the session was
    /// cancelled).
    static void startNextFile(std::shared_ptr<Shared> shared);
    bool startCommon(const std::filesystem::path& folder);
    bool buildQueue();
    bool commit();
    void discard();

    const CloudServices& mServices; // not owned
    Http::Cookies mCookies;
    std::string mSnapshotId;
    std::filesystem::path mCurrentFile; ///< over the current project: its file
    int mPhase = 0;
    bool mAssetsFinished = false;
    std::size_t mRunning = 0;
    std::size_t mFinished = 0;
    bool mFilesStarted = false; ///< the first files are on their way
    std::shared_ptr<Shared> mShared;
};

} // namespace Tarn::Studio::IntegrationUI
