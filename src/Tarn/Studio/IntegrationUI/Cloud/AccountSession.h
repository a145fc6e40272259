#pragma once

#include "Tarn/Http/AsyncResponse.h"
#include "Tarn/Http/Cookies.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tarn::Http {
struct Response;
}

namespace Tarn::Studio::IntegrationUI {

struct CloudServices;

/**
 * The editor's one signed-in account on the content server: sign-in with e-mail and password,
 * the restore of the session stored by the previous run, a keep-alive request every five
 * seconds, sign-out, and the per-frame answer whether a session is signed in.
 *
 * Main thread only, except the keep-alive request, which runs on the HTTP thread pool with its
 * own copy of the cookies and is polled once per frame without waiting. Sign-in, restore and
 * sign-out block the frame for at most their 5000 ms time-out.
 *
 * The stored session belongs to the server it was made with: started against another address,
 * the editor sends it nowhere and shows the sign-in form (the stored text stays for that server
 * until a sign-in here replaces it).
 *
 * The cookies, the password and the stored text are never logged.
 */
class AccountSession {
public:
    /// A session using the given services, which must outlive it.
    explicit AccountSession(const CloudServices& services);
    ~AccountSession();
    AccountSession(const AccountSession&) = delete;
    AccountSession& operator=(const AccountSession&) = delete;

    /// The process-wide session over GetCloudServices(), created on first use.
    static AccountSession& Get();
    /// A separate session owned by the caller.
    static std::unique_ptr<AccountSession> Create(const CloudServices& services);

    /// Sends "/auth/login" and handles the reply; whether the session is signed in afterwards.
    bool SignIn(const std::string& email, const std::string& password);
    /// Takes the reply of "/auth/login" or "/auth/revoke"; returns the signed-in flag.
    bool HandleSignInResponse(const Http::Response& response, bool restoring);
    /// What the author is told of a sign-in (or restore) the server did not accept: wrong
    /// credentials or an ended session, too many attempts or a busy server with the wait the
    /// server announced, the server's own message for other refusals, or that it does not
    /// respond.
    static std::string SignInFailureText(const Http::Response& response, bool restoring);
    /// Sends "/auth/logout"; true when the server accepted it (the session then ends).
    bool SignOut();
    /// Once per frame: restore at the first call, keep-alive while signed in. Whether the
    /// session is signed in for this frame.
    bool Update();

    /// The stored form of cookies made by the server at the address (IV and ciphertext in
    /// base64, separated by a blank; the address is enciphered with the cookies); empty when no
    /// key protecting it can be had.
    std::string SaveCookies(const Http::Cookies& cookies, const std::string& address) const;
    /// Appends the cookies of a stored text to the list, switches its URL encoding off and gives
    /// the address of the server they belong to (empty for a text stored without one). A text
    /// that does not decrypt to a well-formed cookie text appends nothing and gives false.
    bool LoadCookies(const std::string& stored, Http::Cookies& cookies, std::string& address) const;

    bool isSignedIn() const { return mSignedIn; }
    const std::string& email() const { return mEmail; }
    const Http::Cookies& cookies() const { return mCookies; }
    bool isStaff() const { return mStaff; }
    bool isChanged() const { return mChanged; }
    bool isPingInFlight() const { return mPingInFlight; }

    // One-line forwards to the process-wide session.
    static bool UpdateCurrent() { return Get().Update(); }
    static const Http::Cookies& GetCookies() { return Get().cookies(); }
    static const std::string& GetEmail() { return Get().email(); }
    static bool IsChanged() { return Get().isChanged(); }
    static bool IsSignedIn() { return Get().isSignedIn(); }
    static bool IsStaff() { return Get().isStaff(); }
    static bool SignInCurrent(const std::string& email, const std::string& password) {
        return Get().SignIn(email, password);
    }
    static bool SignOutCurrent() { return Get().SignOut(); }

private:
    void clearAccount();
    /// The server address in the spelling stored with a session.
    std::string serverAddress() const;

    const CloudServices& mServices; // not owned
    std::string mKey;               // the stored session's key; never shown
    bool mSignedIn = false;
    std::string mEmail;
    Http::Cookies mCookies;
    bool mStaff = false;
    bool mLastSignedIn = true;
    bool mPingInFlight = false;
    Http::AsyncResponse mPing;
    std::int64_t mLastPingNanoseconds = 0;
    bool mChanged = true;
    bool mRestorePending = true;
};

/// Whether the e-mail ends with "@" followed by the domain (never for an empty domain).
bool IsStaffEmail(const std::string& email, const std::string& domain);

} // namespace Tarn::Studio::IntegrationUI
