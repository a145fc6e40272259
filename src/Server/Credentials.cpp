#include "Server/Credentials.h"

#include "Server/Utf8Text.h"
#include "Tarn/Core/Logger.h"

#include <sodium.h>

#include <condition_variable>
#include <mutex>

namespace Tarn::Server {

namespace {

std::string toHex(const unsigned char* bytes, std::size_t count) {
    std::string text(count * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes, count);
    text.pop_back();
    return text;
}

/// Admits a bounded number of hash computations at a time; the others wait in turn, and of
/// those that may be refused at most a bounded number wait.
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
        mFree.notify_all();
    }
    /// Waits for a turn; with bounded, false at once when the queue is full.
    bool enter(bool bounded) {
        std::unique_lock lock(mMutex);
        if (bounded && mActive >= mLimit && mBoundedWaiting >= mQueue) return false;
        mBoundedWaiting += bounded;
        mFree.wait(lock, [this] { return mActive < mLimit; });
        mBoundedWaiting -= bounded;
        ++mActive;
        return true;
    }
    void leave() {
        std::lock_guard lock(mMutex);
        --mActive;
        mFree.notify_one();
    }

private:
    std::mutex mMutex;
    std::condition_variable mFree;
    int mActive = 0;         // guarded by mMutex
    int mBoundedWaiting = 0; // guarded by mMutex
    int mLimit = 4;          // guarded by mMutex
    int mQueue = 32;         // guarded by mMutex
};

/// A turn at the gate, held while it lives.
struct HashTurn {
    explicit HashTurn(bool bounded = false) : entered(HashGate::Instance().enter(bounded)) {}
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
                                              std::string_view password) {
    const std::string& against = hashText.empty() ? unknownAccountHash() : hashText;
    HashTurn turn(true);
    if (!turn.entered) return Check::Busy;
    bool match = crypto_pwhash_str_verify(against.c_str(), password.data(), password.size()) == 0;
    return match && !hashText.empty() ? Check::Match : Check::Mismatch;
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
