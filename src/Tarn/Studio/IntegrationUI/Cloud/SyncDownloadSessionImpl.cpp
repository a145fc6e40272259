/*
 * Downloads a snapshot into a folder, fetching the files it needs before it replaces any there.
 * processProjectSubmit asks for the file list page by page, buildQueue turns it into a queue of
 * the files that are not current, startNextFile fetches each into a temporary file, and commit
 * renames these into place once the queue has finished. Replies run on HTTP threads and meet the
 * main thread in Shared, which they keep alive through a shared pointer and change under its lock
 * or through its atomics. A refused path or a failed file leads to discard, which removes the
 * temporaries and the folders made.
 */
#include "Tarn/Studio/IntegrationUI/Cloud/SyncDownloadSessionImpl.h"
#include "Tarn/Core/WriteAll.h"

#include "Tarn/Studio/IntegrationUI/Cloud/CloudServices.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ContentServerEndpoint.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ServerReply.h"
#include "Tarn/Core/TransferPath.h"
#include "Tarn/Studio/IntegrationUI/Cloud/TransferQueue.h"
#include "Tarn/Studio/IntegrationUI/Cloud/TransferManifest.h"
#include "Tarn/Studio/IntegrationUI/Merge/ProjectBase.h"

#include "Tarn/Core/Crc32.h"
#include "Tarn/Http/Session.h"
#include "Tarn/Http/UrlEncode.h"
#include "Tarn/Core/Logger.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Hashes a file by path, checksum and size. The asset id is left out because buildQueue looks up
// entries made from the local download list, which carry no asset id; with the id in the hash they
// would not be found.
struct SnapshotAssetHash {
    std::size_t operator()(const SnapshotAsset& a) const {
        return std::hash<std::string>()(a.path) ^
               (std::size_t(a.checksum) * 0x9E3779B97F4A7C15ull) ^ a.size;
    }
};

/// The temporary file one download writes into, with the size and CRC-32 of what it took.
/// Used by the transferring thread only; the descriptor is closed at the latest when it goes.
class TemporaryFile {
public:
    // Takes over the descriptor: nothing else may close it from here on.
    explicit TemporaryFile(int fd) : mFd(fd) {}
    ~TemporaryFile() {
        if (mFd >= 0) ::close(mFd);
    }
    // Two copies would close the same descriptor twice.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool write(const char* data, std::size_t size) {
        // The start is kept: for a refusal it is the server's message.
        if (mStart.size() < kKeptBytes)
            mStart.append(data, std::min(size, kKeptBytes - mStart.size()));
        // The checksum so far is passed in again, so the result covers all pieces as if they had
        // come in one.
        mChecksum = computeCrc32(mChecksum, data, size);
        mBytes += size;
        return WriteAll(mFd, data, size);
    }
    /// Flushes the content to the disk and closes the file; false when that failed.
    bool close() {
        // Both steps run even when the first fails, so a failed flush does not leave the
        // descriptor open. Flushing here means that commit renames only files whose content has
        // reached the disk.
        const bool flushed = ::fsync(mFd) == 0;
        const bool closed = ::close(mFd) == 0;
        // Keeps the destructor from closing the number again, which may belong to another file by
        // then.
        mFd = -1;
        return flushed && closed;
    }
    std::uint64_t bytes() const { return mBytes; }
    std::uint32_t checksum() const { return mChecksum; }
    const std::string& start() const { return mStart; }

private:
    static constexpr std::size_t kKeptBytes = 1024;
    int mFd;
    std::string mStart;
    std::uint64_t mBytes = 0;
    std::uint32_t mChecksum = 0;
};

/// What is wrong with a finished download, or nothing when it is the file the snapshot lists.
std::string DownloadProblem(const Http::Response& response, bool closed, const TemporaryFile& file,
                            const DownloadQueueEntry& entry) {
    // The order gives the most telling reason first: a broken transfer or a refusal would also
    // show up as a wrong size or checksum, which would hide the cause.
    if (response.hasError()) return response.errorMessage;
    if (!response.ok()) {
        // The body of a download goes to the file and not into the reply, so the kept start is put
        // back as the text that DescribeFailure searches for the server's message.
        Http::Response refusal = response;
        refusal.text = file.start();
        return DescribeFailure(refusal);
    }
    if (!closed) return "the file cannot be written";
    if (file.bytes() != entry.size) {
        return std::to_string(file.bytes()) + " bytes arrived instead of " +
               std::to_string(entry.size);
    }
    if (file.checksum() != entry.checksum) return "the content does not match its checksum";
    return {};
}

} // namespace

/// What the replies on the HTTP threads share with the session; it outlives the session while a
/// reply still holds it. The lock guards everything but the atomics.
struct SyncDownloadSessionImpl::Shared {
    std::mutex lock;
    fs::path target;
    // Tells which files are still wanted: buildQueue erases those current on the disk and then
    // walks order, so the queue keeps the sequence of the list.
    std::unordered_set<SnapshotAsset, SnapshotAssetHash> assets{16};
    std::vector<SnapshotAsset> order; // the snapshot's files in arrival order
    fs::path projectFile;
    std::vector<std::shared_ptr<DownloadQueueEntry>> queue;
    std::vector<fs::path> stale;   // files of the old download list the snapshot no longer has
    std::vector<fs::path> folders; // folders this session made, outermost first
    // More than a report: startNextFile starts nothing once this holds an entry.
    std::vector<std::string> problems;
    std::atomic<bool> processed{false};
    std::atomic<int> state{SESSION_NEW};
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    std::atomic<std::size_t> refused{0};
    /// The connections every request of the download goes over, kept alive between them.
    std::shared_ptr<Http::ConnectionPool> connections = std::make_shared<Http::ConnectionPool>();
    /// A file's request but its address (cookies, limits, cancel flag, connections), and the
    /// address a file's asset id is appended to; set before the first file starts.
    Http::Session fileRequest;
    std::string filesAddress;
    /// The next entry of the queue to start.
    std::atomic<std::size_t> nextFile{0};

    /// Removes every temporary file and, innermost first, the folders made that are still empty.
    /// Called with the lock held.
    void removeTemporaries() {
        std::error_code error;
        for (const auto& entry : queue) {
            if (entry->temporary.empty()) continue;
            fs::remove(entry->temporary, error);
            // Cleared so that a second call, or a transfer that ends later, does not remove it
            // again.
            entry->temporary.clear();
        }
        // Folders were noted outermost first, so "a/b" goes before "a"; the other way round "a"
        // would still hold "b" and stay.
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
            fs::remove(*folder, error); // only an empty folder goes
        }
        folders.clear();
    }
};

SyncDownloadSessionImpl::SyncDownloadSessionImpl(const CloudServices& services,
                                                 Http::Cookies cookies, std::string snapshotId)
    : mServices(services), mCookies(std::move(cookies)), mSnapshotId(std::move(snapshotId)),
      mShared(std::make_shared<Shared>()) {
    mShared->assets.max_load_factor(0.5f);
}

SyncDownloadSessionImpl::~SyncDownloadSessionImpl() {
    // Only a session under way has temporaries to clear at this point. The flag is raised in every
    // case, and replies still to come find it through the shared state they hold.
    if (mShared->state.load() == SESSION_STARTED) cancel();
    *mShared->cancelled = true;
}

bool SyncDownloadSessionImpl::startCommon(const fs::path& folder) {
    const int state = mShared->state.load();
    if (state != SESSION_NEW && state != SESSION_FAILED) return false;
    if (state == SESSION_FAILED || *mShared->cancelled) {
        // A fresh shared state: replies of the failed attempt keep the old one.
        auto fresh = std::make_shared<Shared>();
        fresh->assets.max_load_factor(0.5f);
        *mShared->cancelled = true;
        // The old flag is raised before the old state is let go, because afterwards this session
        // could no longer reach it to stop requests still under way.
        mShared = fresh;
        mPhase = 0;
        mAssetsFinished = false;
        mRunning = mFinished = 0;
        mFilesStarted = false;
    }
    mShared->target = folder;
    mShared->projectFile.clear();
    mShared->state = SESSION_STARTED;
    return true;
}

bool SyncDownloadSessionImpl::start(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) return false;
    const int state = mShared->state.load();
    if (state != SESSION_NEW && state != SESSION_FAILED) return false;
    // Without a current file buildQueue reads no download list, so every file of the snapshot is
    // fetched and none counts as stale.
    mCurrentFile.clear();
    return startCommon(folder);
}

bool SyncDownloadSessionImpl::start(const std::string& folderUtf8) {
    // Through char8_t the bytes are taken as UTF-8, independent of the encoding a plain char path
    // would assume.
    return start(fs::path(std::u8string(folderUtf8.begin(), folderUtf8.end())));
}

// Updates the current project in its own folder. Setting mCurrentFile makes buildQueue compare
// with the download list, so that files already current are skipped and dropped ones are removed.
bool SyncDownloadSessionImpl::start(const TransferManifest& current) {
    const int state = mShared->state.load();
    if (state != SESSION_NEW && state != SESSION_FAILED) return false;
    mCurrentFile = current.projectFile;
    return startCommon(current.projectFile.parent_path());
}

void SyncDownloadSessionImpl::cancel() {
    // The flag and the clean-up share one hold of the lock. startNextFile makes its temporary
    // under the same lock, so it has either noted it in time to be removed here or sees the flag
    // and makes none.
    std::lock_guard guard(mShared->lock);
    *mShared->cancelled = true;
    mShared->state = SESSION_FAILED;
    mShared->removeTemporaries();
}

SessionState SyncDownloadSessionImpl::state() const { return SessionState(mShared->state.load()); }

fs::path SyncDownloadSessionImpl::projectFilePath() const {
    std::lock_guard guard(mShared->lock);
    return mShared->projectFile;
}

std::size_t SyncDownloadSessionImpl::queueLength() const {
    return CountTransferQueue(mShared->lock, mShared->queue).length;
}

std::size_t SyncDownloadSessionImpl::failedCount() const {
    // Refused paths never enter the queue, so they are counted apart and added.
    return mShared->refused + CountTransferQueue(mShared->lock, mShared->queue).failed;
}

std::string SyncDownloadSessionImpl::failureText() const {
    std::lock_guard guard(mShared->lock);
    std::string text;
    for (const std::string& problem : mShared->problems) {
        if (!text.empty()) text += "; ";
        text += problem;
    }
    return text;
}

bool SyncDownloadSessionImpl::process() { return StepTransferSession(mShared->state, *this); }

namespace {

/// The most pages of a snapshot's file list taken: twenty million files.
constexpr std::size_t kMaxFilePages = 10000;

} // namespace

// Asks for one page; its reply asks for the next, so pages arrive one after another and their
// order is kept. base holds the request without page parameters, and each page sets its own on a
// copy.
void SyncDownloadSessionImpl::requestFilePage(std::shared_ptr<Shared> shared,
                                              const Http::Session& base, std::size_t offset,
                                              std::size_t pages) {
    Http::Session request = base;
    request.setParameters({{"assets", "true"}, {"offset", std::to_string(offset)}});
    request.getCallback([shared, next = base, offset, pages](Http::Response response) {
        // A cancelled attempt has its final state already, and a late reply must not change it.
        if (*shared->cancelled) return;
        // Takes the lock itself, so it may be called only while the lock is free. The mutex is not
        // recursive, which is why the catch block below records its failure directly.
        const auto fail = [&](const std::string& problem) {
            Logger::Instance().Log(
                    LogLevel::Warning,
                    "SyncDownloadSessionImpl::processProjectSubmit() -> snapshot refused : {}",
                    problem);
            std::lock_guard guard(shared->lock);
            shared->problems.push_back("the file list: " + problem);
            shared->state = SESSION_FAILED;
        };
        if (!response.ok()) return fail(DescribeFailure(response));
        {
            std::lock_guard guard(shared->lock);
            try {
                const json body = json::parse(response.text);
                for (const json& element : body.at("asset_snapshot_entities")) {
                    SnapshotAsset asset;
                    asset.assetId = element.at("asset").get<std::string>();
                    asset.path = element.at("path").get<std::string>();
                    asset.checksum = element.at("asset_entity").at("checksum").get<std::uint32_t>();
                    asset.size = element.at("asset_entity").at("size").get<std::uint32_t>();
                    fs::path resolved;
                    // A refused path does not stop the reading, so failureText can name all of
                    // them. processAssetQueue then fails the session before it starts any file.
                    if (!ResolveTransferPath(shared->target, asset.path, resolved)) {
                        Logger::Instance().Log(LogLevel::Warning,
                                               "SyncDownloadSessionImpl::processProjectSubmit() -> "
                                               "path refused : {}",
                                               asset.path);
                        shared->problems.push_back(asset.path +
                                                   ": the path leaves the target folder");
                        ++shared->refused;
                        continue;
                    }
                    // The first project file in the list is the one reported and used as the base;
                    // later ones are ordinary files.
                    if (shared->projectFile.empty() && resolved.extension() == ".tsproj") {
                        shared->projectFile = resolved;
                    }
                    // An entry repeated within a page or on a later page is taken once, so it is
                    // queued and fetched once.
                    if (shared->assets.insert(asset).second) shared->order.push_back(asset);
                }
            } catch (const json::exception& error) {
                Logger::Instance().Log(
                        LogLevel::Warning,
                        "SyncDownloadSessionImpl::processProjectSubmit() -> unreadable snapshot : {}",
                        error.what());
                shared->problems.push_back("the file list: the reply cannot be read");
                shared->state = SESSION_FAILED;
                return;
            }
        }
        // The list goes on in a next page while the server names one.
        const std::string following = response.header("x-next-offset");
        if (!following.empty()) {
            std::size_t nextOffset = 0;
            const auto [end, error] = std::from_chars(
                    following.data(), following.data() + following.size(), nextOffset);
            // The text must be a number throughout and lie beyond the offset just asked for: after
            // offset 500, "500" and "900x" both fail. Without that rule a repeated offset would
            // fetch the same page over and over until the page limit.
            if (error != std::errc() || end != following.data() + following.size() ||
                nextOffset <= offset || pages + 1 >= kMaxFilePages) {
                return fail("the pages of the file list do not go on: " + following);
            }
            // The lock was released above, before this next request goes out.
            requestFilePage(shared, next, nextOffset, pages + 1);
            return;
        }
        // Set only after the last page. The release pairs with the acquire in
        // processProjectSubmit, so a thread that sees true also sees the complete list.
        shared->processed.store(true, std::memory_order_release);
    });
}

bool SyncDownloadSessionImpl::processProjectSubmit() {
    // The request goes out on the first step only; later steps just look at whether the list is
    // complete. Phase 1 is also what tells processAssetQueue to build the queue.
    if (mPhase == 0) {
        mPhase = 1;
        Http::Session request;
        request.setUrl(ContentServerEndpoint(mServices, "/api/v1/app/snapshot", mSnapshotId));
        request.setCookies(mCookies);
        if (mServices.keepConnections) request.setConnectionPool(mShared->connections);
        request.setStallTimeout(mServices.stallTimeout);
        request.setCancelFlag(mShared->cancelled);
        request.setMaxReplyBytes(kListPageReplyBytes);
        requestFilePage(mShared, request, 0, 0);
    }
    return mShared->processed.load(std::memory_order_acquire);
}

// Works out which files to fetch and makes the folders they go into. It returns false when a
// folder cannot be made; the caller then discards, which takes away those made before it.
bool SyncDownloadSessionImpl::buildQueue() {
    Shared& shared = *mShared;
    std::lock_guard guard(shared.lock);
    std::set<std::string> snapshotPaths;
    // Paths alone, without checksums: a file whose content changed is to be replaced and must not
    // count as stale.
    for (const SnapshotAsset& asset : shared.order) snapshotPaths.insert(asset.path);
    // Over the current project, files its download list names with the snapshot's checksum and
    // size are current as long as they are still there at that size; files it names that the
    // snapshot does not have go, but only once everything else is in place.
    if (!mCurrentFile.empty()) {
        std::ifstream in(DownloadListPath(mCurrentFile));
        if (in) {
            try {
                const json list = json::parse(in);
                for (const json& element : list.at("assets")) {
                    SnapshotAsset local;
                    local.path = element.at("path").get<std::string>();
                    local.checksum = element.at("checksum").get<std::uint32_t>();
                    local.size = element.at("size").get<std::uint32_t>();
                    fs::path file;
                    if (!ResolveTransferPath(shared.target, local.path, file)) continue;
                    // A listed "old.png" that the snapshot lacks is only noted here; commit
                    // removes it after the new files are in place, so a failed download leaves it
                    // alone.
                    if (!snapshotPaths.count(local.path)) {
                        shared.stale.push_back(file);
                        continue;
                    }
                    std::error_code error;
                    const std::uintmax_t size = fs::file_size(file, error);
                    // When the file is missing, file_size reports an error and its return value is
                    // no size, so the error is looked at first.
                    if (!error && size == local.size) shared.assets.erase(local);
                }
            } catch (const json::exception& error) {
                // An unreadable list does not fail the download: whatever was not struck off by
                // then is simply fetched again.
                Logger::Instance().Log(
                        LogLevel::Warning,
                        "SyncDownloadSessionImpl::processAssetQueue() -> unreadable download list : {}",
                        error.what());
            }
        }
    }
    std::error_code error;
    // The folders below are built up from this root, so it is made absolute and free of links and
    // dots first.
    const fs::path root = fs::weakly_canonical(fs::absolute(shared.target, error), error);
    // A set, so a folder shared by many files is walked once.
    std::set<fs::path> parents;
    shared.queue.clear();
    for (const SnapshotAsset& asset : shared.order) {
        if (!shared.assets.count(asset)) continue; // current on the disk already
        fs::path resolved;
        if (!ResolveTransferPath(shared.target, asset.path, resolved)) continue;
        parents.insert(resolved.parent_path());
        auto entry = std::make_shared<DownloadQueueEntry>();
        entry->index = int(shared.queue.size());
        entry->snapshotId = mSnapshotId;
        entry->assetId = asset.assetId;
        entry->path = asset.path;
        entry->checksum = asset.checksum;
        entry->size = asset.size;
        entry->file = resolved;
        shared.queue.push_back(std::move(entry));
    }
    // The folders the files go into, made level by level so that a failed session can take
    // away exactly those it made.
    for (const fs::path& parent : parents) {
        fs::path at = root;
        for (const fs::path& part : parent.lexically_relative(root)) {
            if (part == ".") continue;
            at /= part;
            // True only when this call made the folder. With "a" present and "a/b" missing, just
            // "a/b" is noted, and a failed session leaves "a" standing. An existing folder gives
            // false without an error; anything else by that name fails.
            if (fs::create_directory(at, error)) {
                shared.folders.push_back(at);
            } else if (error || !fs::is_directory(at, error)) {
                Logger::Instance().Log(
                        LogLevel::Warning,
                        "SyncDownloadSessionImpl::processAssetQueue() -> cannot create folder : {}",
                        at);
                shared.problems.push_back(at.lexically_relative(root).generic_string() +
                                          ": the folder cannot be made");
                return false;
            }
        }
    }
    return true;
}

// Puts the finished download in place: new files first, then the removal of stale ones, then the
// record of the base. It returns false when a file cannot be placed, and the caller discards.
bool SyncDownloadSessionImpl::commit() {
    Shared& shared = *mShared;
    std::lock_guard guard(shared.lock);
    // A folder where a file is to go would stop the renames half-way: checked first.
    for (const auto& entry : shared.queue) {
        std::error_code error;
        // symlink_status does not follow links, so a link to a folder is no obstacle: a rename
        // replaces the link itself.
        if (fs::is_directory(fs::symlink_status(entry->file, error))) {
            shared.problems.push_back(entry->path + ": a folder has that name");
            return false;
        }
    }
    std::size_t replaced = 0;
    for (const auto& entry : shared.queue) {
        std::error_code error;
        // A rename swaps the file in one step, so a reader sees the old content or the new, never
        // a half-written file.
        fs::rename(entry->temporary, entry->file, error);
        if (error) {
            Logger::Instance().Log(
                    LogLevel::Warning,
                    "SyncDownloadSessionImpl::processAssetQueue() -> cannot replace {} : {}",
                    entry->file, error.message());
            shared.problems.push_back(entry->path + ": cannot be put in place (" + error.message() +
                                      ")");
            return false;
        }
        // The temporary no longer exists under its name. Cleared, it is left out when a later
        // entry fails and discard removes what remains.
        entry->temporary.clear();
        ++replaced;
    }
    for (const fs::path& file : shared.stale) {
        std::error_code error;
        fs::remove(file, error);
        // A stale file that stays behind is only logged, since the snapshot's own files are
        // complete without its removal.
        if (error) {
            Logger::Instance().Log(LogLevel::Warning,
                                   "SyncDownloadSessionImpl::processAssetQueue() -> cannot remove "
                                   "{} : {}",
                                   file, error.message());
        }
    }
    shared.folders.clear(); // they hold the new files now
    // The snapshot as downloaded is the base a later merge starts from.
    if (!shared.projectFile.empty()) {
        std::map<std::string, std::uint32_t> files;
        // Taken from order and not from the queue, so files that were current already and not
        // fetched are part of the base too.
        for (const SnapshotAsset& asset : shared.order) files[asset.path] = asset.checksum;
        std::string why;
        // The download stands even when no base can be kept; only a warning is logged.
        if (!ProjectBase::record(shared.projectFile, mSnapshotId, std::move(files), why)) {
            Logger::Instance().Log(
                    LogLevel::Warning,
                    "SyncDownloadSessionImpl::processAssetQueue() -> no base kept : {}", why);
        }
    }
    Logger::Instance().Log(LogLevel::Info,
                           "SyncDownloadSessionImpl::processAssetQueue() -> {} files in place, {} "
                           "removed, in {}",
                           replaced, shared.stale.size(), shared.target);
    return true;
}

// Takes the lock, so it must be called after buildQueue or commit has returned and given up its
// own.
void SyncDownloadSessionImpl::discard() {
    std::lock_guard guard(mShared->lock);
    mShared->removeTemporaries();
    mShared->state = SESSION_FAILED;
}

// One step of the file phase, true once everything is in place. The first step builds the queue, a
// later one commits it; in between the transfers run by themselves and this only counts them.
bool SyncDownloadSessionImpl::processAssetQueue() {
    if (mPhase == 1) {
        mPhase = 2;
        mFilesStarted = false;
        if (!buildQueue()) {
            discard();
            return false;
        }
    }
    const TransferQueueCounts counts = CountTransferQueue(mShared->lock, mShared->queue);
    mRunning = counts.running;
    mFinished = counts.finished;
    const std::size_t length = counts.length;
    // One failure fails the whole download: nothing more is fetched and nothing is replaced.
    if (counts.failed > 0 || mShared->refused > 0) {
        // Transfers still running are waited for, so that none writes to a temporary while it is
        // cleared away. The wait ends because startNextFile starts nothing after a failure.
        if (mRunning == 0) discard();
        return false;
    }
    // Several files at once (a project of many small files waits on each reply, not on the
    // line), as many as the request threads take; each starts the next as it ends.
    if (!mFilesStarted && !*mShared->cancelled) {
        mFilesStarted = true;
        // Filled in completely before the first file starts, because the replies on the HTTP
        // threads later copy it without the lock.
        Http::Session& request = mShared->fileRequest;
        request.setCookies(mCookies);
        if (mServices.keepConnections) request.setConnectionPool(mShared->connections);
        request.setStallTimeout(mServices.stallTimeout);
        request.setCancelFlag(mShared->cancelled);
        mShared->filesAddress = ContentServerEndpoint(mServices, "/files/asset") + "/";
        // A setting of 0 would start no file, and the session would never finish. With 4 at once
        // and 10 files, four chains start and share the ten; with 2 files only two start.
        const std::size_t atOnce = std::max<std::size_t>(mServices.downloadsAtOnce, 1);
        for (std::size_t i = 0; i < atOnce && i < length; ++i) startNextFile(mShared);
    }
    // An empty queue meets this at once: when all files are current, commit still removes the
    // stale ones and records the base. mAssetsFinished keeps a further step from committing again.
    if (mFinished == length && !mAssetsFinished) {
        if (!commit()) {
            discard();
            return false;
        }
        mAssetsFinished = true;
    }
    return mAssetsFinished;
}

// Claims the next queue entry and starts its transfer. The reply calls this again, so each first
// call grows into a chain that ends when the queue runs out, a problem is noted or the session is
// cancelled.
void SyncDownloadSessionImpl::startNextFile(std::shared_ptr<Shared> shared) {
    std::shared_ptr<DownloadQueueEntry> entry;
    fs::path target;
    fs::path temporary;
    int fd = -1;
    {
        std::lock_guard guard(shared->lock);
        // One failure fails the whole download: nothing more is fetched.
        if (*shared->cancelled || shared->state.load() != SESSION_STARTED ||
            !shared->problems.empty() || shared->refused > 0) {
            return;
        }
        // Claiming the index under the lock gives each entry to one chain only. Chains that find
        // the queue used up still raise the number, which does no harm.
        const std::size_t index = shared->nextFile++;
        if (index >= shared->queue.size()) return;
        entry = shared->queue[index];
        std::string problem;
        // Checked again: the folder may have changed since the queue was made.
        if (!ResolveTransferPath(shared->target, entry->path, target) || target != entry->file) {
            problem = "the path leaves the target folder";
        } else if ((fd = CreateTransferTemporary(target, temporary)) < 0) {
            problem = std::string("no file can be made beside it (") + std::strerror(errno) + ")";
        }
        if (!problem.empty()) {
            Logger::Instance().Log(LogLevel::Warning,
                                   "SyncDownloadSessionImpl::startNextFile() -> failed : {} ({})",
                                   entry->path, problem);
            shared->problems.push_back(entry->path + ": " + problem);
            // Marked as failed and ended here, as no reply will come for it. processAssetQueue
            // sees the count and ends the session.
            entry->failed = true;
            entry->status = 1;
            return;
        }
        // Noted under the same lock that covered its making, so cancel can find and remove it.
        entry->temporary = temporary;
        entry->status = 0;
    }
    // Owns the descriptor from here and is shared by both callbacks, so it lives until the last of
    // them is gone.
    auto file = std::make_shared<TemporaryFile>(fd);
    Http::Session request = shared->fileRequest;
    request.setUrl(shared->filesAddress + Http::UrlEncode(entry->assetId));
    // The limit is the size the snapshot lists, since a longer reply could not be the right file
    // anyway.
    request.setMaxReplyBytes(entry->size);
    request.downloadCallback(
            [file](const char* data, std::size_t size) { return file->write(data, size); },
            [shared, entry, file](Http::Response response) {
                // Closed before the lock is taken: flushing to the disk can be slow and would hold
                // up the main thread and the other transfers.
                const bool closed = file->close();
                const std::string problem = DownloadProblem(response, closed, *file, *entry);
                {
                    std::lock_guard guard(shared->lock);
                    const bool cancelled = *shared->cancelled;
                    // A good temporary stays for commit. The name may be empty already when cancel
                    // has removed the file while the transfer was running.
                    if ((!problem.empty() || cancelled) && !entry->temporary.empty()) {
                        std::error_code error;
                        fs::remove(entry->temporary, error);
                        entry->temporary.clear();
                    }
                    // After a cancel the transfer's error is only a consequence, so it is neither
                    // logged nor listed as a problem.
                    if (!problem.empty() && !cancelled) {
                        Logger::Instance().Log(
                                LogLevel::Warning,
                                "SyncDownloadSessionImpl::startNextFile() -> failed : {} ({})",
                                entry->path, problem);
                        shared->problems.push_back(entry->path + ": " + problem);
                    }
                    if (cancelled) shared->removeTemporaries();
                    entry->failed = !problem.empty() || cancelled;
                    // Without an answer the status is 0, the value given to an entry when its
                    // transfer starts, so 1 is stored to show that it has ended.
                    entry->status = response.status > 0 ? int(response.status) : 1;
                }
                // Called after the block above has released the lock, because startNextFile takes
                // it again.
                startNextFile(shared);
            });
}

} // namespace Tarn::Studio::IntegrationUI
