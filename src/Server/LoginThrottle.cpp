#include "Server/LoginThrottle.h"

#include "Server/Utf8Text.h"
#include "Tarn/Core/Logger.h"

#include <algorithm>
#include <cctype>

namespace Tarn::Server {

namespace {

std::string accountLineKey(std::string_view email) { return "account:" + LowerAscii(email); }
std::string cleanLineKey(std::string_view email) { return "clean:" + LowerAscii(email); }
/// An address's own line for an account, and the mark that it signed in to it (kept, as any
/// count, as long as its next try lies ahead).
std::string ownLineKey(std::string_view email, std::string_view address) {
    return "own:" + LowerAscii(email) + " " + std::string(address);
}
std::string signedInKey(std::string_view email, std::string_view address) {
    return "signed-in:" + LowerAscii(email) + " " + std::string(address);
}
std::string addressCounterKey(std::string_view address) {
    return "address:" + std::string(address);
}

} // namespace

void LoginThrottle::setInstance(std::string instance, InstanceRuns runs) {
    mInstance = std::move(instance);
    mInstanceRuns = std::move(runs);
}

bool LoginThrottle::instanceRuns(const std::string& instance) {
    if (instance == mInstance) return true;
    {
        std::lock_guard lock(mEndedMutex);
        if (mEnded.count(instance)) return false;
    }
    // Without a way to ask, another instance is taken to run: its counts end with their time.
    if (!mInstanceRuns || mInstanceRuns(instance)) return true;
    std::lock_guard lock(mEndedMutex);
    mEnded.insert(instance);
    return false;
}

void LoginThrottle::dropStaleAttempts(Counters& counters, std::int64_t now) {
    for (auto& [key, counter] : counters) {
        for (auto it = counter.inFlightBy.begin(); it != counter.inFlightBy.end();) {
            if (instanceRuns(it->first)) {
                ++it;
                continue;
            }
            counter.inFlight = std::max(counter.inFlight - it->second, 0);
            it = counter.inFlightBy.erase(it);
        }
        if (counter.inFlight > 0 && counter.inFlightUntil <= now) {
            counter.inFlight = 0;
            counter.inFlightBy.clear();
        }
        if (counter.inFlight == 0) {
            counter.inFlightUntil = 0;
            counter.inFlightBy.clear();
        }
    }
}

std::int64_t LoginThrottle::delayAfter(int failures, int freeFailures) const {
    if (failures <= freeFailures) return 0;
    std::int64_t delay = std::max<std::int64_t>(mLimits.firstDelaySeconds, 1);
    for (int i = freeFailures + 1; i < failures && delay < mLimits.maxDelaySeconds; ++i) delay *= 2;
    return std::min(delay, mLimits.maxDelaySeconds);
}

std::int64_t LoginThrottle::refusal(Counters& counters, const std::string& key, int freeFailures,
                                    std::int64_t now) const {
    auto it = counters.find(key);
    if (it == counters.end()) return 0;
    LoginCounter& counter = it->second;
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

bool LoginThrottle::decide(Attempt& attempt, Counters& counters, std::string_view email,
                           std::string_view address, bool sharedAddress, std::int64_t now) {
    dropStaleAttempts(counters, now);
    attempt.waitSeconds = 0;
    attempt.lineKey.clear();
    attempt.knownClient = false;
    auto client = counters.find(attempt.clientKey);
    attempt.clientFailing = client != counters.end() && client->second.failures > 0 &&
                            now - client->second.lastFailure < mLimits.forgetSeconds;
    if (!attempt.addressKey.empty()) {
        if (std::int64_t wait =
                    refusal(counters, attempt.addressKey, mLimits.addressFreeFailures, now);
            wait > 0) {
            attempt.waitSeconds = wait;
            return false;
        }
    }
    // An address that signed in to the account before goes in its own line; a clean client
    // whom the account's line holds back goes in the second line.
    auto signedIn = counters.find(attempt.signedInKey);
    // (Not the address every local client shares: it stands for all of them.)
    const bool known =
            !sharedAddress && signedIn != counters.end() && signedIn->second.nextTry > now;
    attempt.knownClient = known;
    const std::string line = known ? ownLineKey(email, address) : accountLineKey(email);
    std::int64_t wait = refusal(counters, line, mLimits.accountFreeFailures, now);
    std::string chosen = line;
    if (wait > 0 && !known) {
        bool clean = client == counters.end() ||
                     (client->second.inFlight == 0 &&
                      (client->second.failures == 0 ||
                       now - client->second.lastFailure >= mLimits.forgetSeconds));
        if (clean) {
            const std::string cleanKey = cleanLineKey(email);
            std::int64_t cleanWait = refusal(counters, cleanKey, mLimits.accountFreeFailures, now);
            if (cleanWait == 0) chosen = cleanKey;
            wait = std::min(wait, cleanWait);
        }
    }
    if (wait > 0) {
        attempt.waitSeconds = wait;
        return false;
    }
    attempt.lineKey = chosen;
    return true;
}

LoginThrottle::Attempt LoginThrottle::begin(std::string_view email, std::string_view address,
                                            bool sharedAddress, std::int64_t now) {
    Attempt attempt;
    attempt.clientKey = addressCounterKey(address);
    if (!sharedAddress) attempt.addressKey = attempt.clientKey;
    attempt.signedInKey = signedInKey(email, address);
    const std::vector<std::string> keys = {attempt.clientKey, accountLineKey(email),
                                           cleanLineKey(email), ownLineKey(email, address),
                                           attempt.signedInKey};
    // The counts as they stand decide a refusal without waiting for the writer, which the
    // tries they admit would otherwise queue behind: a flood of guesses, nearly all refused,
    // leaves it to the sign-ins let in. (What they admit is decided again as it is counted.)
    RequestLane lane = RequestLane::Bulk;
    if (auto counts = mStore.readLoginCounters(keys)) {
        Attempt seen = attempt;
        if (!decide(seen, *counts, email, address, sharedAddress, now)) return seen;
        // The owner's address writes its counts ahead of the guessers.
        if (seen.knownClient) lane = RequestLane::Light;
    }
    attempt.recorded = mStore.updateLoginCounters(
            keys,
            [&](Counters& counters) {
                if (!decide(attempt, counters, email, address, sharedAddress, now)) return;
                for (const std::string& key : {attempt.lineKey, attempt.clientKey}) {
                    LoginCounter& counter = counters[key];
                    ++counter.inFlight;
                    if (!mInstance.empty()) ++counter.inFlightBy[mInstance];
                    counter.inFlightUntil = std::max(counter.inFlightUntil, now + kAttemptSeconds);
                }
            },
            lane);
    // What could not be counted is not checked.
    attempt.admitted = attempt.recorded == Store::WriteResult::Done && attempt.waitSeconds == 0 &&
                       !attempt.lineKey.empty();
    return attempt;
}

void LoginThrottle::fail(LoginCounter& counter, int freeFailures, const std::string& clientKey,
                         std::int64_t now) const {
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
    Store::WriteResult written = mStore.updateLoginCounters(
            {attempt.lineKey, attempt.clientKey, attempt.signedInKey},
            [&](Counters& counters) {
                LoginCounter& line = counters[attempt.lineKey];
                LoginCounter& client = counters[attempt.clientKey];
                for (LoginCounter* counter : {&line, &client}) {
                    counter->inFlight = std::max(counter->inFlight - 1, 0);
                    auto own = counter->inFlightBy.find(mInstance);
                    if (own != counter->inFlightBy.end() && --own->second <= 0) {
                        counter->inFlightBy.erase(own);
                    }
                }
                dropStaleAttempts(counters, now);
                switch (outcome) {
                case Outcome::Failed:
                    fail(line, mLimits.accountFreeFailures, attempt.clientKey, now);
                    fail(client, mLimits.addressFreeFailures, attempt.clientKey, now);
                    break;
                case Outcome::Succeeded:
                    counters[attempt.signedInKey].nextTry = now + kSignedInSeconds;
                    // A success forgives the client's own failures, never another's.
                    if (line.failures > 0 && line.failedFrom != attempt.clientKey) break;
                    if (line.inFlight == 0) {
                        counters.erase(attempt.lineKey);
                    } else {
                        line.failures = 0;
                        line.nextTry = 0;
                    }
                    break;
                case Outcome::NotChecked: break;
                }
            },
            attempt.lane());
    if (written != Store::WriteResult::Done) {
        Logger::Instance().Log(LogLevel::Warning,
                               "LoginThrottle::end() -> the sign-in's count was not recorded");
    }
}

void LoginThrottle::prune(std::int64_t now) {
    mStore.pruneLoginCounters(now, mLimits.forgetSeconds);
}

} // namespace Tarn::Server
