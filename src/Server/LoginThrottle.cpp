#include "Server/LoginThrottle.h"

#include <algorithm>
#include <cctype>

namespace Tarn::Server {

namespace {

std::string accountKey(std::string_view email) {
    std::string key = "account:";
    for (char c : email) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

std::string addressKey(std::string_view address) { return "address:" + std::string(address); }

} // namespace

std::int64_t LoginThrottle::delayAfter(int failures, int freeFailures) const {
    if (failures <= freeFailures) return 0;
    std::int64_t delay = std::max<std::int64_t>(mLimits.firstDelaySeconds, 1);
    for (int i = freeFailures + 1; i < failures && delay < mLimits.maxDelaySeconds; ++i) delay *= 2;
    return std::min(delay, mLimits.maxDelaySeconds);
}

std::int64_t LoginThrottle::wait(const std::string& key, std::int64_t now) const {
    auto it = mCounters.find(key);
    if (it == mCounters.end()) return 0;
    return std::max<std::int64_t>(it->second.nextTry - now, 0);
}

std::int64_t LoginThrottle::waitSeconds(std::string_view email, std::string_view address,
                                        std::int64_t now) {
    std::lock_guard lock(mMutex);
    std::int64_t seconds = wait(accountKey(email), now);
    if (!address.empty()) seconds = std::max(seconds, wait(addressKey(address), now));
    return seconds;
}

void LoginThrottle::fail(const std::string& key, int freeFailures, std::int64_t now) {
    Counter& counter = mCounters[key];
    if (now - counter.lastFailure >= mLimits.forgetSeconds) counter.failures = 0;
    ++counter.failures;
    counter.lastFailure = now;
    counter.nextTry = now + delayAfter(counter.failures, freeFailures);
}

void LoginThrottle::recordFailure(std::string_view email, std::string_view address,
                                  std::int64_t now) {
    std::lock_guard lock(mMutex);
    prune(now);
    fail(accountKey(email), mLimits.accountFreeFailures, now);
    if (!address.empty()) fail(addressKey(address), mLimits.addressFreeFailures, now);
}

void LoginThrottle::recordSuccess(std::string_view email) {
    std::lock_guard lock(mMutex);
    mCounters.erase(accountKey(email));
}

void LoginThrottle::prune(std::int64_t now) {
    // Guessing many e-mails must not grow the table without end: forget what no longer counts.
    if (mCounters.size() < 10000) return;
    for (auto it = mCounters.begin(); it != mCounters.end();) {
        bool stale =
                it->second.nextTry <= now && now - it->second.lastFailure >= mLimits.forgetSeconds;
        it = stale ? mCounters.erase(it) : std::next(it);
    }
}

} // namespace Tarn::Server
