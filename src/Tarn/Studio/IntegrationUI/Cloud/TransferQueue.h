#pragma once

#include "Tarn/Studio/IntegrationUI/Cloud/SyncDownloadSessionImpl.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/// The entries of a transfer queue by status: running (0), ended (above 0), failed, in all.
struct TransferQueueCounts {
    std::size_t running = 0;
    std::size_t finished = 0;
    std::size_t failed = 0;
    std::size_t length = 0;
};

/// Counts a queue of download or upload entries under the lock that guards it.
template <typename Entry> TransferQueueCounts
CountTransferQueue(std::mutex& lock, const std::vector<std::shared_ptr<Entry>>& queue) {
    TransferQueueCounts counts;
    std::lock_guard guard(lock);
    for (const auto& entry : queue) {
        const int status = entry->status.load();
        counts.running += status == 0;
        counts.finished += status > 0;
        counts.failed += entry->failed.load();
    }
    counts.length = queue.size();
    return counts;
}

/**
 * One step of a transfer session over its two stages: true once it has ended. A started session
 * runs its first stage and, once that is through, its second; when both are through it ends
 * finished, or failed when any file failed.
 */
template <typename Session> bool StepTransferSession(std::atomic<int>& state, Session& session) {
    const int now = state.load();
    if (now == SESSION_FINISHED || now == SESSION_FAILED) return true;
    if (now != SESSION_STARTED) return false;
    if (session.processProjectSubmit() && session.processAssetQueue()) {
        state = session.failedCount() > 0 ? SESSION_FAILED : SESSION_FINISHED;
        return true;
    }
    return state.load() == SESSION_FAILED;
}

} // namespace Tarn::Studio::IntegrationUI
