#include "Server/Credentials.h"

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

/// Admits a bounded number of hash computations at a time; the others wait in turn.
class HashGate {
public:
    static HashGate& Instance() {
        static HashGate gate;
        return gate;
    }
    void setLimit(int limit) {
        std::lock_guard lock(mMutex);
        mLimit = limit > 0 ? limit : 1;
        mFree.notify_all();
    }
    void enter() {
        std::unique_lock lock(mMutex);
        mFree.wait(lock, [this] { return mActive < mLimit; });
        ++mActive;
    }
    void leave() {
        std::lock_guard lock(mMutex);
        --mActive;
        mFree.notify_one();
    }

private:
    std::mutex mMutex;
    std::condition_variable mFree;
    int mActive = 0; // guarded by mMutex
    int mLimit = 4;  // guarded by mMutex
};

struct HashTurn {
    HashTurn() { HashGate::Instance().enter(); }
    ~HashTurn() { HashGate::Instance().leave(); }
    HashTurn(const HashTurn&) = delete;
    HashTurn& operator=(const HashTurn&) = delete;
};

} // namespace

void Credentials::limitConcurrentHashes(int count) { HashGate::Instance().setLimit(count); }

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

void Credentials::verifyNothing(std::string_view password) {
    // A hash of a random password nobody knows, made once.
    static const std::string dummy = [] {
        unsigned char secret[32];
        randombytes_buf(secret, sizeof secret);
        return hashPassword(toHex(secret, sizeof secret));
    }();
    if (!dummy.empty()) verifyPassword(dummy, password);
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

} // namespace Tarn::Server
