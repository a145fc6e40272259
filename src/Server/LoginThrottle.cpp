#include "Server/LoginThrottle.h"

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

bool LoginThrottle::isLocked(const std::string& key, std::int64_t now) const {
    auto it = mCounters.find(key);
    return it != mCounters.end() && it->second.lockedUntil > now;
}

bool LoginThrottle::allowed(std::string_view email, std::string_view address, std::int64_t now) {
    std::lock_guard lock(mMutex);
    return !isLocked(accountKey(email), now) && !isLocked(addressKey(address), now);
}

void LoginThrottle::fail(const std::string& key, int limit, std::int64_t now) {
    Counter& counter = mCounters[key];
    if (now - counter.windowStart >= mLimits.windowSeconds) {
        counter.failures = 0;
        counter.windowStart = now;
    }
    if (++counter.failures >= limit) {
        counter.lockedUntil = now + mLimits.lockSeconds;
        counter.failures = 0;
        counter.windowStart = now;
    }
}

void LoginThrottle::recordFailure(std::string_view email, std::string_view address,
                                  std::int64_t now) {
    std::lock_guard lock(mMutex);
    prune(now);
    fail(accountKey(email), mLimits.accountFailures, now);
    fail(addressKey(address), mLimits.addressFailures, now);
}

void LoginThrottle::recordSuccess(std::string_view email, std::int64_t now) {
    std::lock_guard lock(mMutex);
    auto it = mCounters.find(accountKey(email));
    if (it != mCounters.end() && it->second.lockedUntil <= now) mCounters.erase(it);
}

void LoginThrottle::prune(std::int64_t now) {
    // Guessing many e-mails must not grow the table without end: forget what no longer counts.
    if (mCounters.size() < 10000) return;
    for (auto it = mCounters.begin(); it != mCounters.end();) {
        bool stale = it->second.lockedUntil <= now &&
                     now - it->second.windowStart >= mLimits.windowSeconds;
        it = stale ? mCounters.erase(it) : std::next(it);
    }
}

} // namespace Tarn::Server
