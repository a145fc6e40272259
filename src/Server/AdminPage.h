#pragma once

#include "Server/ServerSettings.h"
#include "Server/Store.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace Tarn::Server {

/// What checking a sign-in's e-mail and password came to (the server's sign-in check, with its
/// throttle, serves the editor and the accounts page alike).
struct SignInResult {
    enum class Kind { Accepted, Refused, Throttled, Busy, DiskFull, Failed };
    Kind kind = Kind::Failed;
    Account account;              ///< when accepted
    std::int64_t waitSeconds = 0; ///< when throttled
    /// Where the session's write waits: the lane of the sign-in's counts.
    RequestLane lane = RequestLane::Bulk;
};

/**
 * The accounts page under "/tessary-server/admin/": plain HTML forms, with a small script of
 * its own (confirmations, copying a password), for the accounts of the staff domain. It lists,
 * adds, disables and enables accounts; an administrator among them also gives accounts new
 * passwords (made by the server and shown once, never kept but as its hash), names other staff
 * administrators or takes that back, and alone disables an administrator, so that no other
 * staff account can take an administrator's place. It lists every project with its owner,
 * whom it is shared with and every snapshot with its author, files and size, shares a project
 * with another account or takes the share back, and deletes a project.
 *
 * Its sessions are the store's, of their own kind: the cookie is HttpOnly, SameSite=Strict,
 * Secure over TLS, and confined to the page's path; an editor session gets nothing here and a
 * page session nothing in the editor's protocol. Every form carries a token derived from the
 * session (the sign-in form from a cookie of its own) and is refused without it, as is a form
 * whose Origin is another host. An account of another domain is refused before its password is
 * looked at. Replies are never cached, are framed by nobody and run no script but the page's.
 */
class AdminPage {
public:
    struct Services {
        /// Checks an e-mail and password as the editor's sign-in does.
        std::function<SignInResult(const std::string& email, const std::string& password,
                                   const httplib::Request& req)>
                signIn;
        /// Seconds since the epoch.
        std::function<std::int64_t()> now;
        /// Told when a project was deleted: its contents may be collected.
        std::function<void()> contentsReleased;
    };

    AdminPage(Store& store, const ServerSettings& settings, bool secure, Services services);

    /// Adds the page's routes to the HTTP layer's server.
    void install(httplib::Server& server);

    /// Whether an e-mail ends in "@" and the domain (compared without regard to case).
    static bool isStaff(std::string_view email, std::string_view domain);
    /// Text for HTML, with &, <, >, " and ' as character references.
    static std::string escape(std::string_view text);

    static constexpr const char* kPath = "/tessary-server/admin/";
    static constexpr const char* kSessionCookie = "tessary_page";
    static constexpr const char* kSignInCookie = "tessary_page_signin";
    /// The projects one page of the list shows.
    static constexpr std::size_t kProjectsPerPage = 50;

private:
    struct Notice {
        std::string text;
        bool error = false;
    };

    /// The staff account of the request's page session, or nothing.
    std::optional<Account> signedIn(const httplib::Request& req, std::string& token);
    /// Whether a form of the page was sent by the page: its token, and no foreign Origin.
    bool formFromPage(const httplib::Request& req, const std::string& expectedToken) const;
    std::string cookie(const char* name, const std::string& value, std::int64_t maxAge) const;

    void showSignIn(httplib::Response& res, int status, const Notice& notice);
    void showOff(httplib::Response& res);
    void showDashboard(const httplib::Request& req, httplib::Response& res, const Account& admin,
                       const std::string& token, const Notice& notice, int status = 200);
    void showPassword(httplib::Response& res, const Account& admin, const std::string& token,
                      const std::string& email, const std::string& password, bool added);
    void send(httplib::Response& res, int status, const std::string& title,
              const std::string& body) const;

    void index(const httplib::Request& req, httplib::Response& res);
    void signIn(const httplib::Request& req, httplib::Response& res);
    /// Runs a form of a signed-in staff account: refuses the request otherwise.
    void withForm(const httplib::Request& req, httplib::Response& res,
                  const std::function<void(const Account& admin, const std::string& token)>& run);
    void signOut(const httplib::Request& req, httplib::Response& res);
    void addAccount(const httplib::Request& req, httplib::Response& res);
    void setDisabled(const httplib::Request& req, httplib::Response& res, bool disabled);
    void resetPassword(const httplib::Request& req, httplib::Response& res);
    void setAdministrator(const httplib::Request& req, httplib::Response& res, bool administrator);
    void share(const httplib::Request& req, httplib::Response& res);
    void unshare(const httplib::Request& req, httplib::Response& res);
    void deleteProject(const httplib::Request& req, httplib::Response& res);

    Store& mStore;
    const ServerSettings& mSettings;
    const bool mSecure;
    Services mServices;
};

} // namespace Tarn::Server
