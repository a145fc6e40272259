#pragma once

#include "Server/ServerSettings.h"
#include "Server/Store.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace Tarn::Server {

/**
 * Slows down password guessing without locking anyone out. A sign-in is counted as it begins,
 * before its password is checked, against its account (e-mail, case-insensitive) and its client
 * address: past a free number of failures, further tries of that account or address go one at a
 * time, each failure making the next wait, the wait doubling up to a ceiling. However many
 * guesses are sent at once, no more are checked than the free ones and one more; the rest are
 * refused. Once the wait has passed, the right password signs in as always.
 *
 * A client that has not failed lately (no failure from its address within the forget time, and
 * none of its sign-ins under way) is not held up by what others did to the account: when the
 * account's own line holds it back it goes in a second line, with the same rules, so one guesser
 * cannot keep the owner out, and many addresses together get no more than twice the rate of
 * one. Failures are forgotten a while after the last one; a success clears its line when the
 * failures there are the client's own (a typo forgiven), never another's count.
 *
 * A client address that signed in to the account before (within kSignedInSeconds) has a line
 * of its own for it, with the same rules, which only its own failures arm: guessers of the
 * account, however many addresses they rotate through, never hold its owner back there.
 *
 * The address that every local client shares is not counted as an address (it stands for the
 * machine), but whether it failed lately still tells whether its clients are clean.
 *
 * The counts are records of the store, read and written in one transaction per sign-in that
 * begins or ends, so servers that share a database share them too: guesses spread over several
 * servers are counted as on one. A try that the counts refuse as they stand is refused on a
 * read beside the writer, and the writes of an address that signed in to the account before go
 * ahead of the others waiting, so a flood's guesses never hold up the owner's sign-in there.
 * A sign-in under way is counted with the server instance that checks it: once that instance is
 * found ended (a server killed while it checked), its sign-ins count no more, at once on every
 * server. Whatever names no instance counts for at most kAttemptSeconds. Thread-safe.
 */
class LoginThrottle {
public:
    LoginThrottle(LoginLimits limits, Store& store) : mLimits(limits), mStore(store) {}

    /// Whether the server instance of an id still runs.
    using InstanceRuns = std::function<bool(const std::string& instance)>;
    /// Names this server's instance, with which its sign-ins under way are counted, and how to
    /// tell whether another instance still runs. Called once, before the first sign-in.
    void setInstance(std::string instance, InstanceRuns runs);

    /// How long a sign-in under way counts as under way at most: far longer than a check takes.
    static constexpr std::int64_t kAttemptSeconds = 120;
    /// How long an address that signed in to an account keeps a line of its own for it.
    static constexpr std::int64_t kSignedInSeconds = 90 * 24 * 3600;

    /// A sign-in while its password is checked: admitted, or refused with the wait to announce
    /// (or, when its count could not be recorded, with the store's failure).
    struct Attempt {
        bool admitted = false;
        std::int64_t waitSeconds = 0;
        Store::WriteResult recorded = Store::WriteResult::Done;
        std::string lineKey;        ///< the account's line it counts in
        std::string addressKey;     ///< the address it counts against, or empty
        std::string clientKey;      ///< the address whose failures tell whether it is clean
        std::string signedInKey;    ///< marks that the address signed in to the account
        bool clientFailing = false; ///< the address failed lately
        bool knownClient = false;   ///< the address signed in to the account before
        /// Where its writes wait: the owner's address ahead of the guessers.
        RequestLane lane() const { return knownClient ? RequestLane::Light : RequestLane::Bulk; }
    };
    /// Counts a sign-in as it begins: admitted ones must be ended.
    Attempt begin(std::string_view email, std::string_view address, bool sharedAddress,
                  std::int64_t now);

    enum class Outcome { Succeeded, Failed, NotChecked };
    /// Ends an admitted sign-in: a failure counts, a success clears its line, a sign-in whose
    /// password was not checked leaves no trace.
    void end(const Attempt& attempt, Outcome outcome, std::int64_t now);

    /// The wait that follows a number of failures in a row.
    std::int64_t delayAfter(int failures, int freeFailures) const;

    /// Forgets the counts that no longer hold anyone back.
    void prune(std::int64_t now);

private:
    using Counters = std::map<std::string, LoginCounter>;
    /// Whether the counts admit the attempt now: its line is chosen, else its wait set.
    bool decide(Attempt& attempt, Counters& counters, std::string_view email,
                std::string_view address, bool sharedAddress, std::int64_t now);
    /// 0 when a try counted by the key may begin now, else the wait to announce.
    std::int64_t refusal(Counters& counters, const std::string& key, int freeFailures,
                         std::int64_t now) const;
    void fail(LoginCounter& counter, int freeFailures, const std::string& clientKey,
              std::int64_t now) const;
    /// Sign-ins under way that nobody will end: those of instances found ended, and those that
    /// name none once their time has passed, count no more.
    void dropStaleAttempts(Counters& counters, std::int64_t now);
    bool instanceRuns(const std::string& instance);

    LoginLimits mLimits;
    Store& mStore;
    std::string mInstance;
    InstanceRuns mInstanceRuns;
    std::mutex mEndedMutex;
    std::set<std::string> mEnded; // guarded by mEndedMutex: an ended instance never comes back
};

} // namespace Tarn::Server
