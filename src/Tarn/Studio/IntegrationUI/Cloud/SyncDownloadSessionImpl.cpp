#include "Tarn/Studio/IntegrationUI/Cloud/SyncDownloadSessionImpl.h"

#include "Tarn/Studio/IntegrationUI/Cloud/CloudServices.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ContentServerEndpoint.h"
#include "Tarn/Studio/IntegrationUI/Cloud/TransferPath.h"
#include "Tarn/Studio/IntegrationUI/Cloud/TransferQueue.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

#include "Tarn/Core/Crc32.h"
#include "Tarn/Http/Session.h"
#include "Tarn/Core/Logger.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <mutex>
#include <set>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

struct SnapshotAssetHash {
    std::size_t operator()(const SnapshotAsset& a) const {
        return std::hash<std::string>()(a.path) ^
               (std::size_t(a.checksum) * 0x9E3779B97F4A7C15ull) ^ a.size;
    }
};

} // namespace

/// What the replies on the HTTP threads share with the session; it outlives the session while a
/// reply still holds it.
struct SyncDownloadSessionImpl::Shared {
    std::mutex lock;
    fs::path target;
    std::unordered_set<SnapshotAsset, SnapshotAssetHash> assets{16};
    std::vector<SnapshotAsset> order; // the snapshot's files in arrival order
    fs::path projectFile;
    std::vector<std::shared_ptr<DownloadQueueEntry>> queue;
    std::atomic<bool> processed{false};
    std::atomic<int> state{SESSION_NEW};
    std::atomic<bool> cancelled{false};
    std::atomic<std::size_t> refused{0};
};

SyncDownloadSessionImpl::SyncDownloadSessionImpl(const CloudServices& services,
                                                 Http::Cookies cookies, std::string snapshotId)
    : mServices(services), mCookies(std::move(cookies)), mSnapshotId(std::move(snapshotId)),
      mShared(std::make_shared<Shared>()) {
    mShared->assets.max_load_factor(0.5f);
}

SyncDownloadSessionImpl::~SyncDownloadSessionImpl() { mShared->cancelled = true; }

bool SyncDownloadSessionImpl::startCommon(const fs::path& folder) {
    const int state = mShared->state.load();
    if (state != SESSION_NEW && state != SESSION_FAILED) return false;
    if (state == SESSION_FAILED || mShared->cancelled) {
        // A fresh shared state: replies of the failed attempt keep the old one.
        auto fresh = std::make_shared<Shared>();
        fresh->assets.max_load_factor(0.5f);
        mShared->cancelled = true;
        mShared = fresh;
        mPhase = 0;
        mAssetsFinished = false;
        mRunning = mFinished = 0;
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
    mCurrent = nullptr;
    return startCommon(folder);
}

bool SyncDownloadSessionImpl::start(const std::string& folderUtf8) {
    return start(fs::path(std::u8string(folderUtf8.begin(), folderUtf8.end())));
}

bool SyncDownloadSessionImpl::start(Project& current) {
    const int state = mShared->state.load();
    if (state != SESSION_NEW && state != SESSION_FAILED) return false;
    mCurrent = &current;
    return startCommon(current.path.parent_path());
}

void SyncDownloadSessionImpl::cancel() {
    mShared->cancelled = true;
    mShared->state = SESSION_FAILED;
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
    return mShared->refused + CountTransferQueue(mShared->lock, mShared->queue).failed;
}

bool SyncDownloadSessionImpl::process() { return StepTransferSession(mShared->state, *this); }

bool SyncDownloadSessionImpl::processProjectSubmit() {
    if (mPhase == 0) {
        mPhase = 1;
        Http::Session request;
        request.setUrl(ContentServerEndpoint(mServices, "/api/v1/app/snapshot", mSnapshotId));
        request.setParameters({{"assets", "true"}});
        request.setCookies(mCookies);
        std::shared_ptr<Shared> shared = mShared;
        request.getCallback([shared](Http::Response response) {
            if (shared->cancelled) return;
            if (!response.ok()) {
                Logger::Instance().Log(
                        LogLevel::Warning,
                        "SyncDownloadSessionImpl::processProjectSubmit() -> snapshot refused : {}",
                        response.status);
                shared->state = SESSION_FAILED;
                return;
            }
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
                    if (!ResolveTransferPath(shared->target, asset.path, resolved)) {
                        Logger::Instance().Log(LogLevel::Warning,
                                               "SyncDownloadSessionImpl::processProjectSubmit() -> "
                                               "path refused : {}",
                                               asset.path);
                        ++shared->refused;
                        continue;
                    }
                    if (shared->projectFile.empty() && resolved.extension() == ".tsproj") {
                        shared->projectFile = resolved;
                    }
                    if (shared->assets.insert(asset).second) shared->order.push_back(asset);
                }
            } catch (const json::exception& error) {
                Logger::Instance().Log(
                        LogLevel::Warning,
                        "SyncDownloadSessionImpl::processProjectSubmit() -> unreadable snapshot : {}",
                        error.what());
                shared->state = SESSION_FAILED;
                return;
            }
            shared->processed.store(true, std::memory_order_release);
        });
    }
    return mShared->processed.load(std::memory_order_acquire);
}

void SyncDownloadSessionImpl::buildQueue() {
    Shared& shared = *mShared;
    std::lock_guard guard(shared.lock);
    // Over the current project, files its download list names with the snapshot's checksum and
    // size are current; others it names are stale and go.
    if (mCurrent && !mCurrent->path.empty()) {
        std::ifstream in(DownloadListPath(mCurrent->path));
        if (in) {
            try {
                const json list = json::parse(in);
                for (const json& element : list.at("assets")) {
                    SnapshotAsset local;
                    local.path = element.at("path").get<std::string>();
                    local.checksum = element.at("checksum").get<std::uint32_t>();
                    local.size = element.at("size").get<std::uint32_t>();
                    if (shared.assets.erase(local)) continue;
                    fs::path stale;
                    std::error_code error;
                    if (ResolveTransferPath(shared.target, local.path, stale))
                        fs::remove(stale, error);
                }
            } catch (const json::exception& error) {
                Logger::Instance().Log(
                        LogLevel::Warning,
                        "SyncDownloadSessionImpl::processAssetQueue() -> unreadable download list : {}",
                        error.what());
            }
        }
    }
    std::set<fs::path> folders;
    shared.queue.clear();
    for (const SnapshotAsset& asset : shared.order) {
        if (!shared.assets.count(asset)) continue; // current on the disk already
        fs::path resolved;
        if (!ResolveTransferPath(shared.target, asset.path, resolved)) continue;
        folders.insert(resolved.parent_path());
        auto entry = std::make_shared<DownloadQueueEntry>();
        entry->index = int(shared.queue.size());
        entry->snapshotId = mSnapshotId;
        entry->assetId = asset.assetId;
        entry->path = asset.path;
        entry->checksum = asset.checksum;
        entry->size = asset.size;
        shared.queue.push_back(std::move(entry));
    }
    for (const fs::path& folder : folders) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) {
            Logger::Instance().Log(
                    LogLevel::Warning,
                    "SyncDownloadSessionImpl::processAssetQueue() -> cannot create folder : {}",
                    folder.string());
        }
    }
}

bool SyncDownloadSessionImpl::processAssetQueue() {
    if (mPhase == 1) {
        mPhase = 2;
        buildQueue();
    }
    const TransferQueueCounts counts = CountTransferQueue(mShared->lock, mShared->queue);
    mRunning = counts.running;
    mFinished = counts.finished;
    const std::size_t length = counts.length;
    // One file at a time.
    if (mRunning == 0 && mFinished < length && !mShared->cancelled)
        downloadAssetInQueueAt(mFinished);
    mAssetsFinished = mFinished == length;
    return mAssetsFinished;
}

void SyncDownloadSessionImpl::downloadAssetInQueueAt(std::size_t index) {
    std::shared_ptr<DownloadQueueEntry> entry;
    fs::path target;
    {
        std::lock_guard guard(mShared->lock);
        if (index >= mShared->queue.size()) return;
        entry = mShared->queue[index];
        if (!ResolveTransferPath(mShared->target, entry->path, target)) {
            entry->failed = true;
            entry->status = 1;
            return;
        }
    }
    entry->status = 0;
    fs::path partial = target;
    partial += ".part";
    Http::Session request;
    request.setUrl(ContentServerEndpoint(mServices, "/files/asset", entry->assetId));
    request.setCookies(mCookies);
    std::shared_ptr<Shared> shared = mShared;
    request.downloadCallback(partial, [shared, entry, partial, target](Http::Response response) {
        std::error_code error;
        bool stored = false;
        if (!shared->cancelled && response.ok() && !response.hasError() &&
            fs::file_size(partial, error) == entry->size && !error &&
            ComputeFileChecksum(partial) == entry->checksum) {
            fs::rename(partial, target, error);
            stored = !error;
        }
        if (!stored) {
            fs::remove(partial, error);
            if (!shared->cancelled) {
                Logger::Instance().Log(
                        LogLevel::Warning,
                        "SyncDownloadSessionImpl::downloadAssetInQueueAt() -> failed : {} ({})",
                        entry->path, response.status);
            }
        }
        entry->failed = !stored;
        entry->status = response.status > 0 ? int(response.status) : 1;
    });
}

} // namespace Tarn::Studio::IntegrationUI
