#include "Server/Credentials.h"

#include "Server/Utf8Text.h"
#include "Tarn/Core/Logger.h"

#include <sodium.h>

#include <arpa/inet.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace Tarn::Server {

namespace {

std::string toHex(const unsigned char* bytes, std::size_t count) {
    std::string text(count * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes, count);
    text.pop_back();
    return text;
}

/// Admits a bounded number of hash computations at a time; the others wait, taking turns by
/// client, and of those that may be refused at most a bounded number wait, unless the client has
/// fewer waiting than its fair share of the queue.
class HashGate {
public:
    static HashGate& Instance() {
        static HashGate gate;
        return gate;
    }
    void setLimit(int limit, int queue) {
        std::lock_guard lock(mMutex);
        mLimit = limit > 0 ? limit : 1;
        mQueue = queue >= 0 ? queue : 0;
        grantNext();
    }
    /// Waits for a turn; with bounded, false at once when the queue is full and the client has
    /// its share of it.
    bool enter(bool bounded, const std::string& client, bool first) {
        std::unique_lock lock(mMutex);
        if (mActive < mLimit && mWaiting == 0) {
            ++mActive;
            return true;
        }
        if (first) {
            // Ahead of every line (never refused: what may come first is bounded by its caller).
            Waiter waiter;
            mFirst.push_back(&waiter);
            ++mWaiting;
            mFree.wait(lock, [&waiter] { return waiter.granted; });
            return true;
        }
        auto line = mLines.find(client);
        if (bounded && mBoundedWaiting >= mQueue) {
            std::size_t clients = mLines.size() + (line == mLines.end() ? 1 : 0);
            std::size_t share =
                    std::max<std::size_t>(1, static_cast<std::size_t>(mQueue) / clients);
            if (line != mLines.end() && line->second.size() >= share) return false;
        }
        Waiter waiter;
        if (line == mLines.end()) {
            line = mLines.emplace(client, std::deque<Waiter*>()).first;
            mTurns.push_back(client);
        }
        line->second.push_back(&waiter);
        ++mWaiting;
        mBoundedWaiting += bounded;
        mFree.wait(lock, [&waiter] { return waiter.granted; });
        mBoundedWaiting -= bounded;
        return true;
    }
    void leave() {
        std::lock_guard lock(mMutex);
        --mActive;
        grantNext();
    }

private:
    struct Waiter {
        bool granted = false;
    };
    /// Hands free turns out, a client at a time in the order they came.
    void grantNext() {
        bool granted = false;
        while (mActive < mLimit && !mFirst.empty()) {
            mFirst.front()->granted = true;
            mFirst.pop_front();
            ++mActive;
            --mWaiting;
            granted = true;
        }
        while (mActive < mLimit && !mTurns.empty()) {
            std::string client = std::move(mTurns.front());
            mTurns.pop_front();
            auto line = mLines.find(client);
            Waiter* waiter = line->second.front();
            line->second.pop_front();
            if (line->second.empty()) {
                mLines.erase(line);
            } else {
                mTurns.push_back(std::move(client));
            }
            waiter->granted = true;
            ++mActive;
            --mWaiting;
            granted = true;
        }
        if (granted) mFree.notify_all();
    }

    std::mutex mMutex;
    std::condition_variable mFree;
    std::map<std::string, std::deque<Waiter*>> mLines; // guarded by mMutex
    std::deque<std::string> mTurns;                    // clients waiting, in turn; guarded
    std::deque<Waiter*> mFirst;                        // served before the lines; guarded
    int mActive = 0;                                   // guarded by mMutex
    int mWaiting = 0;                                  // guarded by mMutex
    int mBoundedWaiting = 0;                           // guarded by mMutex
    int mLimit = 4;                                    // guarded by mMutex
    int mQueue = 32;                                   // guarded by mMutex
};

/// A turn at the gate, held while it lives.
struct HashTurn {
    explicit HashTurn(bool bounded = false, const std::string& client = std::string(),
                      bool first = false)
        : entered(HashGate::Instance().enter(bounded, client, first)) {}
    ~HashTurn() {
        if (entered) HashGate::Instance().leave();
    }
    HashTurn(const HashTurn&) = delete;
    HashTurn& operator=(const HashTurn&) = delete;
    const bool entered;
};

/// A hash of a random password nobody knows, made once: what a sign-in without an account is
/// checked against.
const std::string& unknownAccountHash() {
    static const std::string hash = [] {
        unsigned char secret[32];
        randombytes_buf(secret, sizeof secret);
        return Credentials::hashPassword(toHex(secret, sizeof secret));
    }();
    return hash;
}

} // namespace

void Credentials::limitConcurrentHashes(int count, int queue) {
    HashGate::Instance().setLimit(count, queue);
}

bool Credentials::initialize() {
    if (sodium_init() < 0) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "Credentials::initialize() -> libsodium cannot start");
        return false;
    }
    return true;
}

std::string Credentials::hashPassword(std::string_view password) {
    char hash[crypto_pwhash_STRBYTES];
    HashTurn turn;
    if (crypto_pwhash_str(hash, password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        Logger::Instance().Log(LogLevel::Fatal, "Credentials::hashPassword() -> out of memory");
        return {};
    }
    return hash;
}

bool Credentials::verifyPassword(const std::string& hashText, std::string_view password) {
    HashTurn turn;
    return crypto_pwhash_str_verify(hashText.c_str(), password.data(), password.size()) == 0;
}

Credentials::Check Credentials::checkPassword(const std::string& hashText,
                                              std::string_view password, const std::string& client,
                                              bool first) {
    const std::string& against = hashText.empty() ? unknownAccountHash() : hashText;
    HashTurn turn(true, client, first);
    if (!turn.entered) return Check::Busy;
    bool match = crypto_pwhash_str_verify(against.c_str(), password.data(), password.size()) == 0;
    return match && !hashText.empty() ? Check::Match : Check::Mismatch;
}

std::string Credentials::AddressGroup(const std::string& address) {
    in6_addr v6{};
    if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &v6) != 1) {
        return address;
    }
    std::fill(std::begin(v6.s6_addr) + 8, std::end(v6.s6_addr), 0);
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &v6, text, sizeof text);
    return std::string(text) + "/64";
}

std::string Credentials::newToken() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return toHex(bytes, sizeof bytes);
}

std::string Credentials::hashToken(std::string_view token) {
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    return toHex(digest, sizeof digest);
}

bool Credentials::sameToken(std::string_view a, std::string_view b) {
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Credentials::newPassword() {
    static constexpr char kAlphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string password;
    for (int i = 0; i < 24; ++i) {
        password +=
                kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(sizeof kAlphabet - 1))];
    }
    return password;
}

bool Credentials::isValidEmail(std::string_view email) {
    return !email.empty() && email.size() <= 254 && email.find('@') != std::string_view::npos &&
           IsPrintableText(email) && IsValidUtf8(email);
}

bool Credentials::isValidPassword(std::string_view password) {
    return password.size() >= 8 && password.size() <= 1024;
}

} // namespace Tarn::Server
