#include "Tarn/Studio/IntegrationUI/Cloud/SyncUploadSessionImpl.h"

#include "Tarn/Studio/IntegrationUI/Cloud/CloudServices.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ContentHash.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ContentServerEndpoint.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ServerReply.h"
#include "Tarn/Core/TransferPath.h"
#include "Tarn/Studio/IntegrationUI/Cloud/TransferQueue.h"
#include "Tarn/Studio/IntegrationUI/Merge/ProjectBase.h"

#include "Tarn/Core/Crc32.h"
#include "Tarn/Http/Session.h"
#include "Tarn/Http/ThreadPool.h"
#include "Tarn/Http/UrlEncode.h"
#include "Tarn/Core/Logger.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;
using json = nlohmann::json;

/// What the replies on the HTTP threads share with the session.
struct SyncUploadSessionImpl::Shared {
    std::mutex lock;
    std::string projectId;
    std::string snapshotId;
    std::atomic<bool> idsArrived{false};
    std::atomic<int> state{SESSION_NEW};
    /// The snapshot's finish: -1 not asked, 0 under way, above 0 ended (failed tells how).
    std::atomic<int> finishStatus{-1};
    std::atomic<bool> finishFailed{false};
    std::vector<std::string> problems; // guarded by lock
    std::optional<NewerVersion> newer; // guarded by lock

    /// Logs why something of the upload failed (in the step named) and keeps it for the author.
    void fail(const char* step, const std::string& problem) {
        Logger::Instance().Log(LogLevel::Warning, "SyncUploadSessionImpl::{}() -> failed : {}",
                               step, problem);
        std::lock_guard guard(lock);
        problems.push_back(problem);
    }
    /// A refusal over a newer version names it: {"reason": "newer", "snapshot": {"id",
    /// "user_entity": {"email"}}, "error"}.
    void noteNewer(const std::string& text) {
        const json body = json::parse(text, nullptr, false);
        if (!body.is_object() || body.value("reason", "") != "newer") return;
        const auto snapshot = body.find("snapshot");
        if (snapshot == body.end() || !snapshot->is_object()) return;
        NewerVersion version;
        version.snapshotId = snapshot->value("id", "");
        if (version.snapshotId.empty()) return;
        const auto user = snapshot->find("user_entity");
        if (user != snapshot->end() && user->is_object()) version.author = user->value("email", "");
        version.message = body.value("error", "");
        std::lock_guard guard(lock);
        newer = std::move(version);
    }
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::shared_ptr<UploadQueueEntry>> queue;
    /// The connections the files' offers and uploads go over, kept alive between them.
    std::shared_ptr<Http::ConnectionPool> connections = std::make_shared<Http::ConnectionPool>();
};

SyncUploadSessionImpl::SyncUploadSessionImpl(const CloudServices& services, Http::Cookies cookies,
                                             TransferProject project, std::string name,
                                             std::string description, std::function<void()> saveAs)
    : mServices(services), mCookies(std::move(cookies)), mProject(std::move(project)),
      mName(std::move(name)), mDescription(std::move(description)), mSaveAs(std::move(saveAs)),
      mShared(std::make_shared<Shared>()) {}

SyncUploadSessionImpl::~SyncUploadSessionImpl() { *mShared->cancelled = true; }

bool SyncUploadSessionImpl::start() {
    const int state = mShared->state.load();
    if (state != SESSION_NEW && state != SESSION_FAILED) return false;
    if (state == SESSION_FAILED) {
        *mShared->cancelled = true;
        mShared = std::make_shared<Shared>();
        mPhase = 0;
        mSubmitted = mAssetsFinished = false;
        mRunning = mFinished = 0;
    }
    mShared->state = SESSION_STARTED;
    return true;
}

void SyncUploadSessionImpl::cancel() {
    *mShared->cancelled = true;
    mShared->state = SESSION_FAILED;
}

SessionState SyncUploadSessionImpl::state() const { return SessionState(mShared->state.load()); }

std::size_t SyncUploadSessionImpl::queueLength() const {
    return CountTransferQueue(mShared->lock, mShared->queue).length;
}

std::size_t SyncUploadSessionImpl::failedCount() const {
    return CountTransferQueue(mShared->lock, mShared->queue).failed +
           (mShared->finishFailed ? 1 : 0);
}

std::string SyncUploadSessionImpl::failureText() const {
    std::lock_guard guard(mShared->lock);
    std::string text;
    for (const std::string& problem : mShared->problems) {
        if (!text.empty()) text += "; ";
        text += problem;
    }
    return text;
}

std::optional<NewerVersion> SyncUploadSessionImpl::newerVersion() const {
    std::lock_guard guard(mShared->lock);
    return mShared->newer;
}

bool SyncUploadSessionImpl::process() { return StepTransferSession(mShared->state, *this); }

bool SyncUploadSessionImpl::processProjectSubmit() {
    if (mPhase == 0) {
        mPhase = 1;
        Http::Session request;
        request.setUrl(ContentServerEndpoint(mServices, "/api/v1/app/project/upload"));
        request.setCookies(mCookies);
        request.setStallTimeout(mServices.stallTimeout);
        request.setCancelFlag(mShared->cancelled);
        const std::string parent = mProject.manifest(TransferManifest::Ids).cloudSnapshot;
        std::vector<Http::Pair> form = {
                {"name", mName}, {"description", mDescription}, {"parent", parent}};
        if (!mMergedParent.empty()) form.push_back({"merged", mMergedParent});
        request.setForm(form);
        std::shared_ptr<Shared> shared = mShared;
        request.postCallback([shared](Http::Response response) {
            if (*shared->cancelled) return;
            try {
                if (response.status == 409) shared->noteNewer(response.text);
                if (!response.ok()) throw std::runtime_error(DescribeFailure(response));
                const json body = json::parse(response.text);
                std::lock_guard guard(shared->lock);
                shared->projectId = body.at("project").at("id").get<std::string>();
                shared->snapshotId = body.at("snapshot").at("id").get<std::string>();
            } catch (const std::exception& error) {
                shared->fail("processProjectSubmit", std::string("the project: ") + error.what());
                shared->state = SESSION_FAILED;
                return;
            }
            shared->idsArrived.store(true, std::memory_order_release);
        });
    }
    if (!mSubmitted && mShared->idsArrived.load(std::memory_order_acquire)) {
        std::string projectId;
        {
            std::lock_guard guard(mShared->lock);
            projectId = mShared->projectId;
            mSnapshotId = mShared->snapshotId;
        }
        // The ids go into the project file.
        const bool saved = mProject.saveWithIds(projectId, mSnapshotId);
        if (!saved && mSaveAs) mSaveAs();
        mSubmitted = true;
    }
    return mSubmitted;
}

void SyncUploadSessionImpl::buildQueue() {
    std::lock_guard guard(mShared->lock);
    mShared->queue.clear();
    const auto add = [&](std::string path, std::uint32_t checksum, std::uint32_t size) {
        auto entry = std::make_shared<UploadQueueEntry>();
        entry->index = int(mShared->queue.size());
        entry->snapshotId = mSnapshotId;
        entry->path = std::move(path);
        entry->checksum = checksum;
        entry->size = size;
        mShared->queue.push_back(std::move(entry));
    };
    // Every file the project refers to and the files those name (what stays behind was shown
    // before the upload started).
    mManifest = mProject.manifest(TransferManifest::Files);
    for (const TransferManifest::File& file : mManifest.files) {
        add(file.path, file.checksum, std::uint32_t(file.size));
    }
    if (!mManifest.files.empty()) return;
    std::error_code error;
    const auto size = fs::file_size(mManifest.projectFile, error);
    add(mManifest.projectFile.filename().string(), mManifest.checksum,
        error ? 0u : std::uint32_t(size));
}

bool SyncUploadSessionImpl::processAssetQueue() {
    if (mPhase == 1) {
        mPhase = 2;
        buildQueue();
    }
    const TransferQueueCounts counts = CountTransferQueue(mShared->lock, mShared->queue);
    mRunning = counts.running;
    mFinished = counts.finished;
    const std::size_t length = counts.length;
    // Batches of at most four: the next starts once the last has ended.
    if (mRunning == 0 && !*mShared->cancelled) {
        for (std::size_t i = mFinished; i < length && i < mFinished + 4; ++i)
            uploadAssetInQueueAt(i);
    }
    if (mFinished < length) return false;
    // Every file has ended. The server lists the snapshot only once it is told that it holds
    // them all: an upload cut off half-way never shows as a project to download.
    if (counts.failed == 0 && mShared->finishStatus.load() == -1) finishSnapshot();
    mAssetsFinished = counts.failed > 0 || mShared->finishStatus.load() > 0;
    if (mAssetsFinished && counts.failed == 0 && !mShared->finishFailed) recordBase();
    return mAssetsFinished;
}

void SyncUploadSessionImpl::recordBase() {
    // The project as uploaded is the base a later merge starts from.
    std::map<std::string, std::uint32_t> files;
    {
        std::lock_guard guard(mShared->lock);
        for (const auto& entry : mShared->queue) files[entry->path] = entry->checksum;
    }
    std::string why;
    if (!ProjectBase::record(mManifest.projectFile, mSnapshotId, std::move(files), why)) {
        Logger::Instance().Log(LogLevel::Warning,
                               "SyncUploadSessionImpl::processAssetQueue() -> no base kept : {}",
                               why);
    }
}

namespace {

/// Whether a reply's body is the finish route's own "no such snapshot" error.
bool SnapshotNotFound(const std::string& body) {
    const json reply = json::parse(body, nullptr, false);
    const auto error = reply.is_object() ? reply.find("error") : reply.end();
    return reply.is_object() && error != reply.end() && error->is_string() &&
           error->get<std::string>() == "no such snapshot";
}

} // namespace

void SyncUploadSessionImpl::finishSnapshot() {
    mShared->finishStatus = 0;
    Http::Session finish;
    finish.setUrl(ContentServerEndpoint(mServices, "/api/v1/app/project/finish"));
    finish.setCookies(mCookies);
    finish.setStallTimeout(mServices.stallTimeout);
    finish.setCancelFlag(mShared->cancelled);
    finish.setForm({{"snapshot", mSnapshotId}});
    std::shared_ptr<Shared> shared = mShared;
    finish.postCallback([shared](Http::Response response) {
        // A server of the protocol before the finish step has no such route (404, or 405 where
        // the path is known for other methods): it lists a snapshot as soon as its files are
        // in, so for that server the upload is complete now. A server with the route answers
        // 404 only for a snapshot it does not hold, and says so: that upload failed.
        const bool snapshotMissing = response.status == 404 && SnapshotNotFound(response.text);
        const bool withoutFinish =
                (response.status == 404 && !snapshotMissing) || response.status == 405;
        if (withoutFinish) {
            Logger::Instance().Log(LogLevel::Info,
                                   "SyncUploadSessionImpl::processAssetQueue() -> the server "
                                   "has no finish step (it answered {}); the upload is complete",
                                   response.status);
        } else if (!response.ok() && !*shared->cancelled) {
            shared->fail("processAssetQueue",
                         "the snapshot's finish: " + DescribeFailure(response));
        }
        shared->finishFailed = !response.ok() && !withoutFinish;
        shared->finishStatus = response.status > 0 ? int(response.status) : 1;
    });
}

void SyncUploadSessionImpl::uploadAssetInQueueAt(std::size_t index) {
    std::shared_ptr<UploadQueueEntry> entry;
    {
        std::lock_guard guard(mShared->lock);
        if (index >= mShared->queue.size()) return;
        entry = mShared->queue[index];
    }
    fs::path file;
    std::error_code error;
    if (!ResolveTransferPath(mManifest.projectFile.parent_path(), entry->path, file) ||
        !fs::is_regular_file(file, error)) {
        mShared->fail("uploadAssetInQueueAt", entry->path + ": the path is refused");
        entry->failed = true;
        entry->status = 1;
        return;
    }
    // Sizes travel as 32-bit numbers: a file of 4 GiB or more cannot be offered by its size, and
    // the server takes none.
    if (const std::uintmax_t bytes = fs::file_size(file, error); !error && bytes > 0xFFFFFFFFu) {
        mShared->fail(
                "uploadAssetInQueueAt",
                entry->path + ": " + std::to_string(bytes) +
                        " bytes, more than the largest file the server takes (4 GiB less a byte)");
        entry->failed = true;
        entry->status = 1;
        return;
    }
    entry->status = 0;
    const std::string name = fs::path(entry->path).filename().string();
    Http::Session bridge;
    bridge.setUrl(ContentServerEndpoint(mServices, "/api/v1/app/asset/bridge"));
    bridge.setCookies(mCookies);
    if (mServices.keepConnections) bridge.setConnectionPool(mShared->connections);
    bridge.setStallTimeout(mServices.stallTimeout);
    bridge.setCancelFlag(mShared->cancelled);
    Http::Session upload;
    upload.setUrl(ContentServerEndpoint(mServices, "/api/v1/app/asset/upload"));
    upload.setCookies(mCookies);
    if (mServices.keepConnections) upload.setConnectionPool(mShared->connections);
    upload.setStallTimeout(mServices.stallTimeout);
    upload.setCancelFlag(mShared->cancelled);
    upload.setMultipart({Http::Part::Text("snapshot", entry->snapshotId),
                         Http::Part::Text("path", entry->path),
                         Http::Part::File("file", file, Http::UrlEncode(entry->path))});
    std::shared_ptr<Shared> shared = mShared;
    const auto send = [shared, entry, upload]() {
        upload.postCallback([shared, entry](Http::Response sent) {
            if (!sent.ok() && !*shared->cancelled) {
                shared->fail("uploadAssetInQueueAt", entry->path + ": " + DescribeFailure(sent));
            }
            entry->failed = !sent.ok();
            entry->status = sent.status > 0 ? int(sent.status) : 1;
        });
    };
    // The file is offered by the hash of its content, read on a pool thread (it may be large):
    // the server attaches content it holds only when the hash is the same. A file that cannot
    // be read is sent, and its upload says why it fails.
    const bool queued =
            Http::ThreadPool::Global().post([shared, entry, bridge, file, name, send]() mutable {
                if (*shared->cancelled) {
                    entry->status = 1;
                    return;
                }
                const std::string hash = ContentHashOfFile(file);
                if (hash.empty()) {
                    send();
                    return;
                }
                bridge.setForm({{"name", name},
                                {"checksum", std::to_string(entry->checksum)},
                                {"size", std::to_string(entry->size)},
                                {"snapshot", entry->snapshotId},
                                {"path", entry->path},
                                {"hash", hash}});
                bridge.postCallback([shared, entry, send](Http::Response response) {
                    if (*shared->cancelled) {
                        entry->status = 1;
                        return;
                    }
                    if (response.ok()) { // the server holds the content already
                        entry->status = int(response.status);
                        return;
                    }
                    send();
                });
            });
    if (!queued) {
        entry->failed = true;
        entry->status = 1;
    }
}

} // namespace Tarn::Studio::IntegrationUI
