#include "Server/LoginThrottle.h"

#include <algorithm>
#include <cctype>

namespace Tarn::Server {

namespace {

std::string lowerCase(std::string_view text) {
    std::string lower;
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string accountLineKey(std::string_view email) { return "account:" + lowerCase(email); }
std::string cleanLineKey(std::string_view email) { return "clean:" + lowerCase(email); }
std::string addressCounterKey(std::string_view address) {
    return "address:" + std::string(address);
}

} // namespace

std::int64_t LoginThrottle::delayAfter(int failures, int freeFailures) const {
    if (failures <= freeFailures) return 0;
    std::int64_t delay = std::max<std::int64_t>(mLimits.firstDelaySeconds, 1);
    for (int i = freeFailures + 1; i < failures && delay < mLimits.maxDelaySeconds; ++i) delay *= 2;
    return std::min(delay, mLimits.maxDelaySeconds);
}

int LoginThrottle::freeFailuresOf(const std::string& key) const {
    return key.rfind("address:", 0) == 0 ? mLimits.addressFreeFailures
                                         : mLimits.accountFreeFailures;
}

std::int64_t LoginThrottle::refusal(const std::string& key, int freeFailures, std::int64_t now) {
    auto it = mCounters.find(key);
    if (it == mCounters.end()) return 0;
    Counter& counter = it->second;
    if (counter.inFlight == 0 && now - counter.lastFailure >= mLimits.forgetSeconds) {
        counter.failures = 0;
    }
    if (now < counter.nextTry) return counter.nextTry - now;
    // Within the free failures several may be checked at once, as long as they cannot all fail
    // past them; beyond, one at a time.
    if (counter.inFlight == 0 || counter.failures + counter.inFlight < freeFailures) return 0;
    return std::max<std::int64_t>(
            1, delayAfter(counter.failures + counter.inFlight + 1, freeFailures));
}

LoginThrottle::Attempt LoginThrottle::begin(std::string_view email, std::string_view address,
                                            bool sharedAddress, std::int64_t now) {
    std::lock_guard lock(mMutex);
    prune(now);
    Attempt attempt;
    attempt.clientKey = addressCounterKey(address);
    if (!sharedAddress) {
        attempt.addressKey = attempt.clientKey;
        if (std::int64_t wait = refusal(attempt.addressKey, mLimits.addressFreeFailures, now);
            wait > 0) {
            attempt.waitSeconds = wait;
            return attempt;
        }
    }
    // A clean client whom the account's own line holds back goes in the second line.
    attempt.lineKey = accountLineKey(email);
    std::int64_t wait = refusal(attempt.lineKey, mLimits.accountFreeFailures, now);
    if (wait > 0) {
        auto client = mCounters.find(attempt.clientKey);
        bool clean = client == mCounters.end() ||
                     (client->second.inFlight == 0 &&
                      (client->second.failures == 0 ||
                       now - client->second.lastFailure >= mLimits.forgetSeconds));
        if (clean) {
            std::string cleanKey = cleanLineKey(email);
            std::int64_t cleanWait = refusal(cleanKey, mLimits.accountFreeFailures, now);
            if (cleanWait == 0) attempt.lineKey = cleanKey;
            wait = std::min(wait, cleanWait);
        }
    }
    if (wait > 0) {
        attempt.waitSeconds = wait;
        return attempt;
    }
    attempt.admitted = true;
    ++mCounters[attempt.lineKey].inFlight;
    ++mCounters[attempt.clientKey].inFlight;
    return attempt;
}

void LoginThrottle::fail(Counter& counter, int freeFailures, const std::string& clientKey,
                         std::int64_t now) {
    if (now - counter.lastFailure >= mLimits.forgetSeconds) counter.failures = 0;
    if (counter.failures == 0) {
        counter.failedFrom = clientKey;
    } else if (counter.failedFrom != clientKey) {
        counter.failedFrom.clear(); // from several clients
    }
    ++counter.failures;
    counter.lastFailure = now;
    counter.nextTry = now + delayAfter(counter.failures, freeFailures);
}

void LoginThrottle::end(const Attempt& attempt, Outcome outcome, std::int64_t now) {
    if (!attempt.admitted) return;
    std::lock_guard lock(mMutex);
    Counter& line = mCounters[attempt.lineKey];
    Counter& client = mCounters[attempt.clientKey];
    --line.inFlight;
    --client.inFlight;
    switch (outcome) {
    case Outcome::Failed:
        fail(line, mLimits.accountFreeFailures, attempt.clientKey, now);
        fail(client, mLimits.addressFreeFailures, attempt.clientKey, now);
        break;
    case Outcome::Succeeded:
        // A success forgives the client's own failures, never another's.
        if (line.failures > 0 && line.failedFrom != attempt.clientKey) break;
        if (line.inFlight == 0) {
            mCounters.erase(attempt.lineKey);
        } else {
            line.failures = 0;
            line.nextTry = 0;
        }
        break;
    case Outcome::NotChecked: break;
    }
}

void LoginThrottle::prune(std::int64_t now) {
    // Guessing many e-mails must not grow the table without end: forget what no longer counts.
    if (mCounters.size() < 10000) return;
    for (auto it = mCounters.begin(); it != mCounters.end();) {
        const Counter& counter = it->second;
        bool stale = counter.inFlight == 0 && counter.nextTry <= now &&
                     now - counter.lastFailure >= mLimits.forgetSeconds;
        it = stale ? mCounters.erase(it) : std::next(it);
    }
}

} // namespace Tarn::Server
