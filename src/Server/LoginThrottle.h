#pragma once

#include "Server/ServerSettings.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Tarn::Server {

/**
 * Slows down password guessing without locking anyone out: failed sign-ins are counted per
 * account (e-mail, case-insensitive) and per client address. Past a free number of failures each
 * further failure makes the next try of that account or address wait, the wait doubling up to a
 * ceiling; once it has passed, the right password signs in as always. Failures are forgotten a
 * while after the last one, and a successful sign-in clears the account's count. An empty address
 * is not counted (the caller passes none for loopback clients, which all share one address).
 * Thread-safe.
 */
class LoginThrottle {
public:
    explicit LoginThrottle(LoginLimits limits) : mLimits(limits) {}

    /// Seconds until a sign-in of this e-mail from this address may be tried; 0 when it may now.
    std::int64_t waitSeconds(std::string_view email, std::string_view address, std::int64_t now);
    void recordFailure(std::string_view email, std::string_view address, std::int64_t now);
    void recordSuccess(std::string_view email);

    /// The wait that follows a number of failures in a row.
    std::int64_t delayAfter(int failures, int freeFailures) const;

private:
    struct Counter {
        int failures = 0;
        std::int64_t lastFailure = 0;
        std::int64_t nextTry = 0;
    };
    std::int64_t wait(const std::string& key, std::int64_t now) const;
    void fail(const std::string& key, int freeFailures, std::int64_t now);
    void prune(std::int64_t now);

    LoginLimits mLimits;
    std::mutex mMutex;
    std::unordered_map<std::string, Counter> mCounters; // guarded by mMutex
};

} // namespace Tarn::Server
