#pragma once

#include "Tarn/Http/Cookies.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace Tarn::Studio::IntegrationUI {

struct CloudServices;
class Project;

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
/// (1 for a transfer that ended without one). failed tells a file that was not stored.
struct DownloadQueueEntry {
    int index = 0;
    std::string snapshotId;
    std::string assetId;
    std::string path;
    std::uint32_t checksum = 0;
    std::uint32_t size = 0;
    std::atomic<int> status{-1};
    std::atomic<bool> failed{false};
};

/**
 * Brings one snapshot of a server project onto the disk: asks for the snapshot's file list,
 * works out which files are missing or out of date (over the current project, its download list
 * tells what is already there), creates the folders and fetches the files one after another.
 *
 * Every path from the server is checked to stay inside the target folder (ResolveTransferPath);
 * a file arrives under a temporary name and replaces its final name only when its size and
 * CRC-32 match the snapshot's, so an error reply or a broken transfer never leaves a file in
 * place of content. The session ends failed when the snapshot cannot be had or any file failed.
 *
 * Stepped once per frame on the main thread (process); the replies run on the HTTP thread pool
 * and touch only state shared with them, so a session may be cancelled or deleted while a
 * transfer runs: the late reply then removes its temporary file and changes nothing else.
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
    /// Over the current project, into its folder (its download list tells what is current).
    bool start(Project& current);

    /// One step; true once the session has ended (finished or failed).
    bool process();
    /// The snapshot stage; whether the snapshot's list has been taken.
    bool processProjectSubmit();
    /// The file stage; whether every file has ended.
    bool processAssetQueue();
    /// Starts fetching one queued file on the HTTP thread pool.
    void downloadAssetInQueueAt(std::size_t index);
    /// Stops the session: it fails, and replies still to come change nothing.
    void cancel();

    SessionState state() const;
    /// The downloaded project file (empty until the snapshot names one).
    std::filesystem::path projectFilePath() const;
    std::size_t finishedCount() const { return mFinished; }
    std::size_t queueLength() const;
    const std::string& snapshotId() const { return mSnapshotId; }
    /// Files that failed or were refused so far.
    std::size_t failedCount() const;

    struct Shared;

private:
    bool startCommon(const std::filesystem::path& folder);
    void buildQueue();

    const CloudServices& mServices; // not owned
    Http::Cookies mCookies;
    std::string mSnapshotId;
    Project* mCurrent = nullptr; // not owned
    int mPhase = 0;
    bool mAssetsFinished = false;
    std::size_t mRunning = 0;
    std::size_t mFinished = 0;
    std::shared_ptr<Shared> mShared;
};

} // namespace Tarn::Studio::IntegrationUI
