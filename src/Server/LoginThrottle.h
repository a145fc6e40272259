#pragma once

#include "Server/ServerSettings.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Tarn::Server {

/**
 * Counts failed sign-ins per account (e-mail, case-insensitive) and per client address. Reaching
 * a limit within the window locks that account or address for the lock time; a successful sign-in
 * clears the account's count. Thread-safe.
 */
class LoginThrottle {
public:
    explicit LoginThrottle(LoginLimits limits) : mLimits(limits) {}

    /// Whether a sign-in of this e-mail from this address may be tried now.
    bool allowed(std::string_view email, std::string_view address, std::int64_t now);
    void recordFailure(std::string_view email, std::string_view address, std::int64_t now);
    void recordSuccess(std::string_view email, std::int64_t now);

private:
    struct Counter {
        int failures = 0;
        std::int64_t windowStart = 0;
        std::int64_t lockedUntil = 0;
    };
    bool isLocked(const std::string& key, std::int64_t now) const;
    void fail(const std::string& key, int limit, std::int64_t now);
    void prune(std::int64_t now);

    LoginLimits mLimits;
    std::mutex mMutex;
    std::unordered_map<std::string, Counter> mCounters; // guarded by mMutex
};

} // namespace Tarn::Server
