/*
 * Carries one server session across frames and program runs. SignIn() and the restore in the first
 * Update() both end in HandleSignInResponse(), the one place that turns the session on and stores
 * it through SaveCookies(); LoadCookies() reverses that text. Later Update() calls start or poll
 * the keep-alive and return the state for the frame. A refused keep-alive only drops the signed-in
 * flag, and the next Update() clears the account, so Update() has to keep running every frame.
 */
#include "Tarn/Studio/IntegrationUI/Cloud/AccountSession.h"

#include "Tarn/Http/Session.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/IntegrationUI/Cloud/CloudServices.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ContentServerEndpoint.h"
#include "Tarn/Studio/IntegrationUI/Cloud/CookieText.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ServerReply.h"
#include "Tarn/Studio/IntegrationUI/Cloud/StringCipher.h"
#include "Tarn/Core/UUIDGenerator.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr std::chrono::milliseconds kTimeout{5000};
constexpr std::int64_t kPingIntervalMilliseconds = 5000;

/// The "email" string of a sign-in reply, or nothing when the body is not such JSON.
std::optional<std::string> ReplyEmail(const std::string& body) {
    // With exceptions off, malformed JSON parses to a discarded value, which is not an object, so
    // the next check covers it as well.
    nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
    if (!reply.is_object()) return std::nullopt;
    auto found = reply.find("email");
    if (found == reply.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

} // namespace

bool IsStaffEmail(const std::string& email, const std::string& domain) {
    if (domain.empty()) return false;
    std::string suffix = "@" + domain;
    // The strict size test demands a character before the "@": for the domain "lab" the suffix has
    // 4 characters, so "x@lab" (5) passes and "@lab" (4) does not. The "@" also keeps "x@sublab"
    // out.
    return email.size() > suffix.size() &&
           email.compare(email.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The key is read once, here. Without a key function it stays empty, and SaveCookies() and
// LoadCookies() then refuse to work: sign-in is still possible, but nothing is stored for the next
// run.
AccountSession::AccountSession(const CloudServices& services)
    : mServices(services), mKey(services.sessionKey ? services.sessionKey() : std::string()) {}

AccountSession::~AccountSession() { OPENSSL_cleanse(mKey.data(), mKey.size()); }

AccountSession& AccountSession::Get() {
    static AccountSession* session = new AccountSession(GetCloudServices());
    return *session;
}

std::unique_ptr<AccountSession> AccountSession::Create(const CloudServices& services) {
    return std::make_unique<AccountSession>(services);
}

void AccountSession::clearAccount() {
    mEmail.clear();
    mCookies.reset();
    mStaff = false;
}

bool AccountSession::SignIn(const std::string& email, const std::string& password) {
    Http::Session session;
    session.setUrl(ContentServerEndpoint(mServices, "/auth/login"));
    session.setForm({{"email", email}, {"password", password}});
    session.setTimeout(kTimeout);
    return HandleSignInResponse(session.post(), false);
}

// The sign-in counts only when the status is accepted and the body names an e-mail; anything else
// ends a session that was signed in before, forgets its account and empties the stored text.
bool AccountSession::HandleSignInResponse(const Http::Response& response, bool restoring) {
    std::optional<std::string> email;
    if (response.ok()) {
        email = ReplyEmail(response.text);
        if (!email) {
            Logger::Instance().Log(LogLevel::Warning,
                                   "AccountSession::HandleSignInResponse() -> the reply carries "
                                   "no e-mail, status_code : {}",
                                   response.status);
        }
    }
    if (email) {
        mSignedIn = true;
        mEmail = *email;
        mCookies = response.cookies;
        mCookies.encode = false;
        mStaff = IsStaffEmail(mEmail, mServices.staffDomain);
        // The keep-alive counts from the sign-in.
        mLastPingNanoseconds = mServices.monotonicNanoseconds();
        // SaveCookies() gives an empty text when it cannot protect the cookies; writing that still
        // replaces an older session, and Update() reads it as nothing stored.
        mServices.writeStoredSession(SaveCookies(mCookies, serverAddress()));
        mServices.notify(NotificationKind::Success, "Sign-in", mEmail);
        return true;
    }
    mSignedIn = false;
    clearAccount();
    mServices.writeStoredSession(std::string());
    const std::string reason = SignInFailureText(response, restoring);
    Logger::Instance().Log(LogLevel::Warning,
                           "AccountSession::HandleSignInResponse() -> sign-in refused : {} ({})",
                           reason, DescribeFailure(response));
    mServices.notify(NotificationKind::Error, "Sign-in failed", reason);
    return false;
}

std::string AccountSession::SignInFailureText(const Http::Response& response, bool restoring) {
    const int wait = RetryAfterSeconds(response);
    const std::string message = ServerMessage(response);
    // A 429 with a wait of 30 gives "try again in 30 s", and with 0 "try again later". A 503
    // without a wait leaves the switch and is worded from the server's message, if there is one.
    switch (response.status) {
    case 400:
    case 401: return restoring ? "Invalid or expired session" : "Wrong e-mail or password";
    case 429:
        return wait > 0 ? "Too many attempts, try again in " + std::to_string(wait) + " s"
                        : std::string("Too many attempts, try again later");
    case 503:
        if (wait > 0) return "The server is busy, try again in " + std::to_string(wait) + " s";
        break;
    default: break;
    }
    // Any other refusal says what the server said; no answer, or one that is no refusal but
    // cannot be read, is no answer.
    if (response.status >= 300 && !message.empty()) return "Server error: " + message;
    return "Server does not respond";
}

bool AccountSession::SignOut() {
    Http::Session session;
    session.setUrl(ContentServerEndpoint(mServices, "/auth/logout"));
    session.setCookies(mCookies);
    session.setTimeout(kTimeout);
    Http::Response response = session.get();
    if (!response.ok()) return false;
    mSignedIn = false;
    mEmail.clear();
    mCookies.reset();
    mServices.writeStoredSession(std::string());
    return true;
}

bool AccountSession::Update() {
    if (mRestorePending) {
        std::string stored = mServices.readStoredSession();
        if (!stored.empty()) {
            Http::Cookies cookies;
            std::string address;
            if (!LoadCookies(stored, cookies, address)) {
                // Nothing usable is stored (another key, a damaged text): no session to restore.
                Logger::Instance().Log(LogLevel::Warning,
                                       "AccountSession::Update() -> the stored session cannot "
                                       "be read");
                mServices.writeStoredSession(std::string());
            } else if (address.empty() || address != serverAddress()) {
                // Made with another server: its cookies go nowhere else. Kept for that server.
                Logger::Instance().Log(LogLevel::Info,
                                       "AccountSession::Update() -> the stored session belongs to "
                                       "another server, sign in to {}",
                                       serverAddress());
            } else {
                mCookies = std::move(cookies);
                mCookies.encode = false;
                Http::Session session;
                session.setUrl(ContentServerEndpoint(mServices, "/auth/revoke"));
                session.setCookies(mCookies);
                session.setTimeout(kTimeout);
                // Blocks this frame for the answer. On success the reply's own cookies replace the
                // loaded ones and are stored anew; passing true changes only the wording for a 400
                // or 401.
                HandleSignInResponse(session.get(), true);
            }
        }
        mRestorePending = false;
        mChanged = true;
    } else {
        mChanged = false;
    }

    if (mSignedIn != mLastSignedIn) {
        mLastSignedIn = mSignedIn;
        mChanged = true;
    }

    if (mSignedIn) {
        std::int64_t now = mServices.monotonicNanoseconds();
        if (mChanged) {
            mLastPingNanoseconds = now;
        } else if (mPingInFlight) {
            // get() would wait for the answer, so it is called only once the reply is there; until
            // then the frame goes on as signed in.
            if (mPing.isReady()) {
                Http::Response reply = mPing.get();
                mPingInFlight = false;
                mLastPingNanoseconds = now;
                // 503: the server cannot tell for now (its records do not answer); the session
                // stays and the next keep-alive asks again.
                if (!reply.ok() && reply.status != 503) {
                    // The e-mail and cookies remain for this frame; the next Update() finds the
                    // flag unlike mLastSignedIn and clears them.
                    mSignedIn = false;
                    return false;
                }
            }
        } else if ((now - mLastPingNanoseconds) / 1'000'000 > kPingIntervalMilliseconds) {
            // The division drops the fraction: 5,000,999,999 ns gives 5000 ms, which is not above
            // the interval, so a request starts from 5001 ms on. The flag keeps a second one from
            // starting before this one is answered.
            mPingInFlight = true;
            mLastPingNanoseconds = now;
            Http::Session session;
            session.setUrl(ContentServerEndpoint(mServices, "/auth/ping"));
            session.setCookies(mCookies);
            session.setTimeout(kTimeout);
            mPing = session.getAsync();
        }
        return true;
    }

    if (mChanged) {
        clearAccount();
        mLastSignedIn = true;
    }
    return false;
}

// SaveCookies() is given this form and Update() compares against it. Both sides must use the same
// canonical spelling, or a stored session would look like another server's.
std::string AccountSession::serverAddress() const {
    return Http::Session::CanonicalAddress(mServices.serverAddress ? mServices.serverAddress()
                                                                   : std::string());
}

namespace {

// The stored text opens with a keyed digest of what follows it, inside the ciphertext: a text
// decrypted with another key, or damaged, fails the comparison instead of reading as cookies now
// and then (the padding of such a text checks out once in 256).
constexpr std::size_t kTagSize = 16;

// Gives the first 16 bytes of the 32-byte HMAC-SHA-256 of the body, or an empty string when HMAC
// fails. Both callers take an empty tag as failure, so a missing digest never counts as a match.
std::string SessionTag(const std::string& key, std::string_view body) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key.data(), int(key.size()),
              reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest, &size) ||
        size < kTagSize) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(digest), kTagSize);
}

} // namespace

// Enciphers tag, address, line break and cookie text as one piece and puts the IV in front,
// because LoadCookies() needs the same IV to decrypt. Each failure returns an empty text.
std::string AccountSession::SaveCookies(const Http::Cookies& cookies,
                                        const std::string& address) const {
    if (mKey.size() != 16) {
        Logger::Instance().Log(LogLevel::Warning,
                               "AccountSession::SaveCookies() -> no key, the session is not "
                               "stored");
        return {};
    }
    StringCipher cipher(mKey);
    if (cipher.iv().size() != 16) return {};
    // The address on a line of its own before the cookie text, which never holds a line break.
    std::string body = address + "\n" + WriteCookieText(cookies);
    const std::string tag = SessionTag(mKey, body);
    if (tag.empty()) {
        OPENSSL_cleanse(body.data(), body.size());
        return {};
    }
    std::string text = tag + body;
    // body and text hold the cookies in the clear, so each is wiped as soon as its contents have
    // been used, on the early return above too.
    OPENSSL_cleanse(body.data(), body.size());
    std::string cipherText = cipher.Encrypt(text);
    OPENSSL_cleanse(text.data(), text.size());
    // text holds at least the 16-byte tag, so an empty result can only mean that enciphering
    // failed.
    if (cipherText.empty() && !text.empty()) return {};
    return EncodeBase64(cipher.iv().data(), cipher.iv().size()) + " " +
           EncodeBase64(cipherText.data(), cipherText.size());
}

// Undoes SaveCookies(): splits at the blank, decodes both parts, decrypts, checks the tag and only
// then reads address and cookies. Failures before decryption leave both outputs untouched; a tag
// that does not match empties the address.
bool AccountSession::LoadCookies(const std::string& stored, Http::Cookies& cookies,
                                 std::string& address) const {
    if (mKey.size() != 16) return false;
    std::size_t blank = stored.find(' ');
    if (blank == std::string::npos) return false;
    // A second blank ends the ciphertext and what follows it is ignored; without one, npos as the
    // length takes the rest. For blanks at 24 and 69 the length is 69 - 24 - 1 = 44.
    std::size_t end = stored.find(' ', blank + 1);
    std::vector<std::uint8_t> iv = DecodeBase64(std::string_view(stored).substr(0, blank));
    std::vector<std::uint8_t> cipherText = DecodeBase64(std::string_view(stored).substr(
            blank + 1, end == std::string::npos ? end : end - blank - 1));
    if (iv.size() != 16 || cipherText.empty() || cipherText.size() % 16 != 0) return false;
    StringCipher cipher(mKey, std::string(iv.begin(), iv.end()));
    std::string opened = cipher.Decrypt(std::string(cipherText.begin(), cipherText.end()));
    // The digest is recomputed over what follows the tag. A text of 16 bytes or fewer gives an
    // empty tag, so the size test below fails first and CRYPTO_memcmp() never reads past the end
    // of opened.
    const std::string tag = opened.size() > kTagSize
                                    ? SessionTag(mKey, std::string_view(opened).substr(kTagSize))
                                    : std::string();
    const bool genuine =
            tag.size() == kTagSize && CRYPTO_memcmp(opened.data(), tag.data(), kTagSize) == 0;
    std::string text = genuine ? opened.substr(kTagSize) : std::string();
    OPENSSL_cleanse(opened.data(), opened.size());
    // The first line break ends the address. A text without one is all cookies and leaves the
    // address empty, which Update() treats as belonging to another server.
    const std::size_t lineEnd = text.find('\n');
    address = lineEnd == std::string::npos ? std::string() : text.substr(0, lineEnd);
    const std::string_view cookieText = lineEnd == std::string::npos
                                                ? std::string_view(text)
                                                : std::string_view(text).substr(lineEnd + 1);
    bool read = !text.empty() && ReadCookieText(cookieText, cookies);
    OPENSSL_cleanse(text.data(), text.size());
    cookies.encode = false;
    return read;
}

} // namespace Tarn::Studio::IntegrationUI
