/*
 * Serves a web page where staff manage accounts and projects, built as HTML strings on the server.
 * The routes bound at start-up lead either to the page itself, which shows a sign-in form or the
 * dashboard, or to a form handler. Apart from the sign-in, each form passes one shared gate that
 * checks the staff domain, the session and the form's token before its handler runs. A handler
 * then changes the store and mostly answers with a freshly read dashboard and a notice. The
 * session token stays in the browser's cookie; the store is handed its hash, and the form token is
 * computed from it.
 */
#include "Server/AdminPage.h"

#include "Embedded/AdminPageCss.h"
#include "Embedded/AdminPageScript.h"
#include "Server/Credentials.h"
#include "Server/TokenCookie.h"
#include "Server/Utf8Text.h"
#include "Tarn/Core/Logger.h"

#include <fmt/core.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>

namespace Tarn::Server {

namespace {

constexpr const char* kTitle = "Tessary server";

/// Where each form of the page posts to: whole paths, since a reply to a form is shown at the
/// form's address.
std::string action(const char* name) { return std::string(AdminPage::kPath) + name; }

/// The token every form of a page session carries: derived from the session's own token, which
/// only the session's cookie holds, and never equal to its stored hash.
std::string formToken(const std::string& sessionToken) {
    // Computed when a page is drawn and again when a form comes back, so nothing has to be stored
    // for it. The "form:" prefix keeps it apart from the plain hash of the session token that the
    // store is given.
    return Credentials::hashToken("form:" + sessionToken);
}

/// The token of the sign-in form, derived from the cookie sent with it.
std::string signInToken(const std::string& cookieValue) {
    // The prefix differs from the one in formToken, so the same cookie value would give different
    // tokens for the two uses.
    return Credentials::hashToken("sign-in:" + cookieValue);
}

// The value is escaped here, so callers pass it raw; escaping it before would show up in what the
// form posts. The name goes in as it stands and has to be a plain literal.
std::string hidden(const char* name, const std::string& value) {
    return fmt::format("<input type=\"hidden\" name=\"{}\" value=\"{}\">", name,
                       AdminPage::escape(value));
}

// Uses gmtime_r, which fills the caller's own struct, because the HTTP library runs requests on
// several threads and gmtime shares one buffer. A time whose year does not fit gives "?". For
// example, 0 gives "1970-01-01 00:00 UTC", 20 characters; even a ten-digit year fits the 32 bytes.
std::string formatTime(std::int64_t seconds) {
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (!gmtime_r(&time, &parts)) return "?";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}

// Divides by 1024 until the value is below it or the last unit is reached. For example, 1023 gives
// "1023 B", 1536 gives "1.5 KiB", and 5 * 2^50 bytes stay in the largest unit as "5120.0 TiB".
std::string formatBytes(std::uint64_t bytes) {
    if (bytes < 1024) return fmt::format("{} B", bytes);
    const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // The bound of 3 is the index of the last unit; without it a very large size would read past
    // the array.
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    return fmt::format("{:.1f} {}", value, units[unit]);
}

// The account a form names by its "account" field (its id), when there is one.
std::optional<Account> FormAccount(Store& store, const httplib::Request& req) {
    std::string text = req.get_param_value("account");
    std::int64_t id = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // from_chars stops at the first character that is no digit, so the end must be checked too:
    // "12x" parses as 12 but stops at the "x" and is refused. A number too large for 64 bits comes
    // back as an error, and a missing field is an empty text; both give no account.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return store.findAccount(id);
}

/// A value for a link's query: every byte but letters, digits and "-._~" percent-escaped.
std::string queryValue(std::string_view value) {
    std::string text;
    // The bytes are taken as unsigned because isalnum is undefined for negative values, and
    // because the two hex digits need 0 to 255. Text in UTF-8 is escaped byte by byte: "a b/é"
    // becomes "a%20b%2F%C3%A9".
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            text += static_cast<char>(c);
        } else {
            text += fmt::format("%{:02X}", c);
        }
    }
    return text;
}

/// The projects a page of the list follows: the key of the last project of the page before,
/// as its "Next projects" link names it. Nothing for the first page; false when the link's key
/// is not one.
bool projectsAfter(const httplib::Request& req, std::optional<ProjectKey>& after) {
    // A request without the key is the plain first page and no error, so "after" stays unset and
    // the result is still true.
    if (!req.has_param("after")) return true;
    // The creation time starts as 0 and is filled in by from_chars below; the other two parts are
    // taken from the link as they are.
    ProjectKey key{req.get_param_value("after_name"), 0, req.get_param_value("after")};
    const std::string made = req.get_param_value("after_made");
    auto [end, error] = std::from_chars(made.data(), made.data() + made.size(), key.created);
    // The id and a whole number for the time are required, while an empty name passes. On a
    // refusal "after" is left unset, so the caller lists from the beginning.
    if (key.id.empty() || made.empty() || error != std::errc() ||
        end != made.data() + made.size()) {
        return false;
    }
    after = std::move(key);
    return true;
}

/// The host and port of an origin ("https://host:port"), without its scheme.
std::string_view authorityOf(std::string_view origin) {
    std::size_t scheme = origin.find("://");
    return scheme == std::string_view::npos ? origin : origin.substr(scheme + 3);
}

} // namespace

AdminPage::AdminPage(Store& store, const ServerSettings& settings, bool secure, Services services)
    : mStore(store), mSettings(settings), mSecure(secure), mServices(std::move(services)) {}

bool AdminPage::isStaff(std::string_view email, std::string_view domain) {
    if (domain.empty() || email.size() <= domain.size() + 1) return false;
    std::string_view tail = email.substr(email.size() - domain.size() - 1);
    return tail.front() == '@' && LowerAscii(tail.substr(1)) == LowerAscii(domain);
}

// Covers both kinds of quotes, so the result fits in element text and in quoted attributes alike.
// It must be applied exactly once: a second pass would turn "&lt;" into "&amp;lt;" and the reader
// would see the entity. Callers of noticeHtml, hidden and buttonForm's confirm therefore pass raw
// text.
std::string AdminPage::escape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// The value is not encoded, so it must hold no ";" or control characters; the callers pass tokens
// or an empty text. A maxAge of 0 makes the browser drop the cookie, but only when name and path
// are those it was set with, which is why clearing also goes through here.
std::string AdminPage::cookie(const char* name, const std::string& value,
                              std::int64_t maxAge) const {
    std::string text = fmt::format("{}={}; Path={}; Max-Age={}; HttpOnly; SameSite=Strict", name,
                                   value, kPath, maxAge);
    // Added only on request, because a browser does not send a Secure cookie over plain HTTP, and
    // the sign-in would then not hold.
    if (mSecure) text += "; Secure";
    return text;
}

// Finds the account behind the session cookie. The token is an output as well: callers need the
// raw value to derive the form token or to end the session. It is filled before the session is
// looked up, so a non-empty token alone does not mean that somebody is signed in; the returned
// account does.
std::optional<Account> AdminPage::signedIn(const httplib::Request& req, std::string& token) {
    token = TokenCookie(req, kSessionCookie);
    if (token.empty()) return std::nullopt;
    std::int64_t now = mServices.now();
    // The store gets the hash, not the token. The new expiry is counted from now, so each use
    // offers the store a full session length again.
    auto account = mStore.useSession(Credentials::hashToken(token), SessionKind::Page, now,
                                     now + mSettings.pageSessionSeconds);
    // An account that is no longer of the staff domain (the setting changed) gets nothing.
    if (account && !isStaff(account->email, mSettings.staffDomain)) account.reset();
    return account;
}

// Two checks in turn: the Origin header, when there is one, must name the host the request was
// sent to, and the "csrf" field must equal the expected token. A request without an Origin header
// is not refused for that; the token then decides alone.
bool AdminPage::formFromPage(const httplib::Request& req, const std::string& expectedToken) const {
    // A browser names the page a form comes from; one of another host is refused whatever it
    // carries.
    if (req.has_header("Origin") &&
        authorityOf(req.get_header_value("Origin")) != req.get_header_value("Host")) {
        return false;
    }
    // An empty expected token is refused outright, since a form without a "csrf" field reads as an
    // empty text and would otherwise equal it.
    return !expectedToken.empty() &&
           Credentials::sameToken(req.get_param_value("csrf"), expectedToken);
}

// --- pages --------------------------------------------------------------------------------------

void AdminPage::send(httplib::Response& res, int status, const std::string& title,
                     const std::string& body) const {
    res.status = status;
    // The pages carry form tokens, account lists and at times a new password, so no cache may keep
    // a copy.
    res.set_header("Cache-Control", "no-store");
    // Everything is forbidden first and then opened by kind for the server's own address. Inline
    // scripts and inline styles do not run under this policy, so behaviour has to go into the
    // script file and looks into the style sheet; an onclick attribute added to the HTML would
    // have no effect.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                   "form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
    res.set_header("X-Content-Type-Options", "nosniff");
    // Says the same as frame-ancestors above, for browsers that do not know that directive.
    res.set_header("X-Frame-Options", "DENY");
    // Not "no-referrer": the browser would then name no origin for the page's own forms.
    res.set_header("Referrer-Policy", "same-origin");
    // The title is escaped here, but the body is inserted as finished HTML, so whoever builds it
    // must have escaped each value in it. Braces inside the body do no harm, since fmt reads
    // placeholders from the format text alone.
    res.set_content(
            fmt::format("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                        "<meta name=\"viewport\" content=\"width=device-width\">"
                        "<title>{}</title><link rel=\"stylesheet\" href=\"{}\">"
                        "<script src=\"{}\" defer></script></head><body>\n{}</body></html>\n",
                        escape(title), action("admin.css"), action("admin.js"), body),
            "text/html; charset=utf-8");
}

namespace {

// An empty text gives no element at all, so the pages can call this without asking whether there
// is a notice. The text is escaped here; handlers put e-mails into their notices raw.
std::string noticeHtml(std::string_view text, bool error) {
    if (text.empty()) return {};
    return fmt::format("<p class=\"notice{}\" id=\"notice\" role=\"status\">{}</p>\n",
                       error ? " error" : "", AdminPage::escape(text));
}

} // namespace

// Answers page and forms alike while no staff domain is set. It is drawn without a token or a
// form, because there is no session to tie one to.
void AdminPage::showOff(httplib::Response& res) {
    send(res, 403, kTitle,
         "<main class=\"signin\"><h1>Tessary server</h1><p class=\"notice error\" id=\"notice\">"
         "The accounts page is off: the server names no staff domain (start it with "
         "--staff-domain DOMAIN).</p></main>\n");
}

void AdminPage::showSignIn(httplib::Response& res, int status, const Notice& notice) {
    // The sign-in form's token comes from a cookie of its own, so that another site cannot sign
    // a browser in to an account of its choosing.
    std::string value = Credentials::newToken();
    // Each showing draws a new value and replaces the cookie, so a sign-in form left open in
    // another tab no longer matches and is answered with a fresh one. The cookie lasts 3600
    // seconds, one hour, and so does the form.
    res.set_header("Set-Cookie", cookie(kSignInCookie, value, 3600));
    send(res, status, kTitle,
         fmt::format("<main class=\"signin\"><h1>Tessary server</h1>"
                     "<p class=\"muted\">Accounts of {}</p>\n{}"
                     "<form id=\"sign-in\" method=\"post\" action=\"{}\">{}"
                     "<label>E-mail <input type=\"email\" name=\"email\" "
                     "autocomplete=\"username\" required autofocus></label>"
                     "<label>Password <input type=\"password\" name=\"password\" "
                     "autocomplete=\"current-password\" required></label>"
                     "<button type=\"submit\" id=\"sign-in-button\">Sign in</button></form>"
                     "</main>\n",
                     escape(mSettings.staffDomain), noticeHtml(notice.text, notice.error),
                     action("login"), hidden("csrf", signInToken(value))));
}

namespace {

// Signing out is a form with the token and not a link, because it changes state and passes through
// withForm like the other forms. The role is read straight from the flag: the account came from
// signedIn, which has already checked its domain.
std::string headerHtml(const Account& admin, const std::string& csrf) {
    return fmt::format("<header><h1>Tessary server</h1><span id=\"signed-in\">Signed in as "
                       "<b>{}</b> <span id=\"role\">({})</span></span><form class=\"inline\" "
                       "id=\"sign-out\" method=\"post\" action=\"{}\">{}<button "
                       "type=\"submit\">Sign out</button></form></header>\n",
                       AdminPage::escape(admin.email),
                       admin.administrator ? "administrator" : "staff", action("logout"),
                       hidden("csrf", csrf));
}

/// A form of one button that posts hidden fields; confirm, when given, is asked first.
/// The snapshots one was made from, each named by its author and when it was made (its id
/// in the title); two for a merge.
std::string parentsCell(const SnapshotRecord& snapshot, const ProjectSummary& project) {
    // Collects zero, one or two names, and their number chooses the wording: none reads "new
    // project", one stands alone, two read "merge of A and B" with the direct parent first.
    std::vector<std::string> names;
    for (const std::string* parent : {&snapshot.parent, &snapshot.mergedParent}) {
        if (parent->empty()) continue;
        // The parents are searched among the snapshots of this project. One that is not listed
        // there is shown by the first 8 characters of its id, and the full id remains in the
        // title.
        auto found = std::find_if(project.snapshots.begin(), project.snapshots.end(),
                                  [parent](const SnapshotRecord& s) { return s.id == *parent; });
        std::string name = found == project.snapshots.end()
                                   ? parent->substr(0, 8)
                                   : found->authorEmail + ", " + formatTime(found->created);
        names.push_back(fmt::format("<span class=\"parent\" title=\"{}\">{}</span>",
                                    AdminPage::escape(*parent), AdminPage::escape(name)));
    }
    if (names.empty()) return "<span class=\"muted\">new project</span>";
    if (names.size() == 1) return names[0];
    return "merge of " + names[0] + " and " + names[1];
}

// Builds a form around one button; "confirm" is a question put into a data attribute, since the
// content policy in send() allows no inline script. Field values and the question are escaped
// here, while classes, path and label go in unescaped and have to be literals.
std::string buttonForm(const char* classes, const char* path, const std::string& csrf,
                       const std::vector<std::pair<const char*, std::string>>& fields,
                       const char* label, const std::string& confirm = {}) {
    std::string html = fmt::format("<form class=\"inline {}\" method=\"post\" action=\"{}\"",
                                   classes, action(path));
    if (!confirm.empty()) html += fmt::format(" data-confirm=\"{}\"", AdminPage::escape(confirm));
    html += ">" + hidden("csrf", csrf);
    for (const auto& [name, value] : fields) html += hidden(name, value);
    // The class list belongs to the form, so the button gets its own "danger" class when the list
    // contains that word, as in "delete danger".
    html += fmt::format("<button type=\"submit\"{}>{}</button></form>",
                        std::string_view(classes).find("danger") != std::string_view::npos
                                ? " class=\"danger\""
                                : "",
                        label);
    return html;
}

} // namespace

// Draws the whole page from the store, so a handler must make its change before calling this or
// the old state is shown. The status is that of the action just tried. The request is read for the
// page of projects alone; the forms post no "after" field, so after an action the list starts
// again at its first page.
void AdminPage::showDashboard(const httplib::Request& req, httplib::Response& res,
                              const Account& admin, const std::string& token, const Notice& notice,
                              int status) {
    // One token serves all the forms of the page, as it depends on nothing but the session.
    const std::string csrf = formToken(token);
    std::string html = headerHtml(admin, csrf) + "<main>\n" + noticeHtml(notice.text, notice.error);

    html += fmt::format("<h2>Accounts</h2>\n<form class=\"row\" id=\"add-account\" method=\"post\" "
                        "action=\"{}\">{}<input type=\"email\" name=\"email\" required "
                        "placeholder=\"e-mail of a new account\" aria-label=\"E-mail of a new "
                        "account\"><button type=\"submit\">Add account</button></form>\n"
                        "<input type=\"search\" data-filter=\"#accounts tbody tr\" "
                        "placeholder=\"Filter accounts\" aria-label=\"Filter accounts\">\n"
                        "<table id=\"accounts\"><thead><tr><th>E-mail</th><th>Since</th>"
                        "<th class=\"number\">Projects</th><th>Role</th><th>State</th><th></th>"
                        "</tr></thead><tbody>\n",
                        action("accounts/add"), hidden("csrf", csrf));
    bool anyAdministrator = false;
    for (const AccountSummary& account : mStore.listAccounts()) {
        const std::string id = std::to_string(account.id);
        // The administrator flag counts only together with an address of the staff domain. If the
        // setting moves to another domain, an account with the flag still set is listed without a
        // role, as signedIn would refuse it too.
        const bool staff = isStaff(account.email, mSettings.staffDomain);
        const bool administrator = staff && account.administrator;
        anyAdministrator = anyAdministrator || administrator;
        // Only an administrator acts on an administrator, gives new passwords and names
        // administrators; nobody takes their own rights away here.
        std::string actions;
        // Leaving out a button is a help to the reader and no protection: setDisabled makes the
        // same check again, because a form can be posted without the page having offered it. Both
        // conditions must change together.
        if (!administrator || admin.administrator) {
            actions = account.disabled ? buttonForm("enable", "accounts/enable", csrf,
                                                    {{"account", id}}, "Enable")
                                       : buttonForm("disable", "accounts/disable", csrf,
                                                    {{"account", id}}, "Disable",
                                                    "Disable " + account.email +
                                                            "? Its sessions end at once.");
        }
        // resetPassword asks for the same right, whoever the account belongs to, so this button
        // also stands in the rows of accounts outside the staff domain.
        if (admin.administrator) {
            actions += " " + buttonForm("reset", "accounts/reset", csrf, {{"account", id}},
                                        "Reset password",
                                        "Give " + account.email +
                                                " a new password? Its sessions end at once.");
            // Matches the refusals of setAdministrator: one's own account and accounts of other
            // domains cannot be changed there, so no button is offered for them.
            if (staff && account.id != admin.id) {
                actions += " " + (administrator
                                          ? buttonForm("demote", "accounts/demote", csrf,
                                                       {{"account", id}}, "No longer administrator")
                                          : buttonForm("promote", "accounts/promote", csrf,
                                                       {{"account", id}}, "Make administrator",
                                                       "Make " + account.email +
                                                               " an administrator? It may give "
                                                               "every account a new password."));
            }
        }
        // The placeholders are numbered because some values appear twice: {0} is the e-mail as
        // attribute and text, {4} the state as class and text. A new value is best added at the
        // end of the arguments, or the numbers shift. The actions in {5} are finished HTML and
        // must not be escaped again.
        html += fmt::format("<tr data-email=\"{0}\" data-search=\"{1}\"><td>{0}</td><td>{2}</td>"
                            "<td class=\"number\">{3}</td><td class=\"role\">{6}</td>"
                            "<td class=\"state-{4}\">{4}</td><td>{5}</td></tr>\n",
                            escape(account.email), escape(LowerAscii(account.email)),
                            formatTime(account.created), account.projects,
                            account.disabled ? "disabled" : "enabled", actions,
                            administrator ? "administrator"
                            : staff       ? "staff"
                                          : "");
    }
    html += "</tbody></table>\n";
    // The first administrator cannot be named on this page, because setAdministrator wants one to
    // do it; the command shown is the way out of that.
    if (!anyAdministrator) {
        html += "<p class=\"muted\" id=\"no-administrator\">No account is an administrator, so "
                "nobody gives new passwords here: name one on the server with <code>tessary-server "
                "add-user EMAIL --data DIR --admin</code>.</p>\n";
    }

    // A page of projects is found after the last of the page before, by its key: a project
    // added or deleted meanwhile neither repeats nor skips one.
    std::optional<ProjectKey> after;
    const bool knownPage = projectsAfter(req, after);
    // Only a status of 200 is replaced, so the answer to a failed action, such as 409, is not
    // hidden by a bad page key.
    if (!knownPage && status == 200) status = 400;
    // With "after" unset, which includes a key that could not be read, this gives the first
    // projects.
    Page<ProjectSummary> projects = mStore.listAllProjects(after, kProjectsPerPage);
    html += "<h2>Projects</h2>\n";
    if (!knownPage) {
        html += "<p class=\"notice error\" id=\"unknown-page\" role=\"status\">That page of "
                "projects is not known: the first ones are shown.</p>\n";
    }
    html += "<input type=\"search\" data-filter=\"#projects tbody\" "
            "placeholder=\"Filter projects\" aria-label=\"Filter projects\">\n"
            "<table id=\"projects\"><thead><tr><th>Project</th><th>Snapshot</th><th>Author</th>"
            "<th>Made from</th><th>Made</th><th class=\"number\">Files</th><th class=\"number\">Size</th>"
            "<th>State</th></tr></thead>\n";
    if (projects.items.empty()) {
        html += "<tbody><tr><td colspan=\"8\" class=\"muted\">No projects yet.</td></tr>"
                "</tbody>\n";
    }
    // Builds the parts that may repeat first, the list of shares and the search text, and then
    // joins them into one cell for the project.
    for (const ProjectSummary& project : projects.items) {
        std::string shared;
        for (const auto& [accountId, email] : project.sharedWith) {
            // Taking back a share needs both ids, of the project and of the account; the e-mail is
            // there for the reader.
            shared += fmt::format(
                    "<li data-shared=\"{}\">{} {}</li>", escape(email), escape(email),
                    buttonForm("unshare", "projects/unshare", csrf,
                               {{"project", project.id}, {"account", std::to_string(accountId)}},
                               "Unshare"));
        }
        // Joins the project's name, its owner and everyone it is shared with in lower case, so
        // that a project can be found by any of them.
        std::string search = LowerAscii(project.name + " " + project.ownerEmail);
        for (const auto& [accountId, email] : project.sharedWith) search += " " + LowerAscii(email);
        // This cell stands beside all the snapshot rows of the project: with three snapshots it
        // has a rowspan of 3. A project without any still takes one row, hence the minimum of 1; a
        // rowspan of 0 has a different meaning in HTML. The name in the delete question is passed
        // raw, as buttonForm escapes it.
        std::string first = fmt::format(
                "<td rowspan=\"{}\"><b class=\"name\">{}</b><br><span class=\"muted\">owned by "
                "<span class=\"owner\">{}</span></span>{}"
                "<form class=\"row share\" method=\"post\" action=\"{}\">{}{}<input "
                "type=\"email\" name=\"email\" required placeholder=\"share with e-mail\" "
                "aria-label=\"Share {} with the account of e-mail\"><button "
                "type=\"submit\">Share</button></form>{}</td>",
                std::max<std::size_t>(project.snapshots.size(), 1), escape(project.name),
                escape(project.ownerEmail),
                shared.empty() ? "" : "<ul class=\"shares\">Shared with:" + shared + "</ul>",
                action("projects/share"), hidden("csrf", csrf), hidden("project", project.id),
                escape(project.name),
                buttonForm("delete danger", "projects/delete", csrf, {{"project", project.id}},
                           "Delete project",
                           "Delete " + project.name +
                                   " with all its snapshots? This cannot be undone."));
        // Each project has a tbody of its own, which makes the filter's selector "#projects tbody"
        // take a project with all its rows instead of single snapshots.
        html += fmt::format("<tbody class=\"project\" data-project=\"{}\" data-name=\"{}\" "
                            "data-search=\"{}\">\n",
                            escape(project.id), escape(project.name), escape(search));
        // The project's cell takes one of the eight columns, which leaves 7 for the text. A column
        // added to the table head changes this number and the 8 of the empty list.
        if (project.snapshots.empty()) {
            html += "<tr>" + first + "<td colspan=\"7\" class=\"muted\">no snapshot</td></tr>\n";
        }
        for (std::size_t i = 0; i < project.snapshots.size(); ++i) {
            const SnapshotRecord& snapshot = project.snapshots[i];
            // The order matters: a complete snapshot is "finished" whether sealed or not, and only
            // an incomplete one is told apart by "sealed".
            const char* state = snapshot.complete ? "finished"
                                : snapshot.sealed ? "never finished"
                                                  : "uploading";
            // The project's cell goes into the first row alone, since its rowspan already covers
            // the rows below; repeating it would push their cells to the right. parentsCell
            // returns finished HTML, whereas description and author are escaped here.
            html += fmt::format("<tr data-snapshot=\"{}\">{}<td>{}</td><td class=\"author\">{}"
                                "</td><td class=\"parents\">{}</td><td>{}</td>"
                                "<td class=\"number\">{}</td>"
                                "<td class=\"number size\">{}</td><td>{}</td></tr>\n",
                                escape(snapshot.id), i == 0 ? first : "",
                                snapshot.description.empty() ? "<span class=\"muted\">-</span>"
                                                             : escape(snapshot.description),
                                escape(snapshot.authorEmail), parentsCell(snapshot, project),
                                formatTime(snapshot.created), snapshot.files,
                                formatBytes(snapshot.bytes), state);
        }
        html += "</tbody>\n";
    }
    html += "</table>\n";
    // A key that was read means this is a later page, so a way back to the start is offered.
    if (after) {
        html += fmt::format("<p><a id=\"first-projects\" href=\"{}\">First projects</a></p>\n",
                            kPath);
    }
    // The offset serves only as a sign that more projects follow; the link itself is made from the
    // last project shown. The check for an empty list guards back(), which is undefined without an
    // element.
    if (projects.nextOffset && !projects.items.empty()) {
        const ProjectSummary& last = projects.items.back();
        // The three names are those projectsAfter reads, and must change with them. A project "My
        // map" made at 1700000000 gives "after_name=My%20map&after_made=1700000000" after its id.
        const std::string next =
                fmt::format("{}?after={}&after_name={}&after_made={}", kPath, queryValue(last.id),
                            queryValue(last.name), last.created);
        // Escaped once more for the attribute: the "&" between the parameters becomes "&amp;",
        // which the browser turns back when it follows the link.
        html += fmt::format("<p><a id=\"more-projects\" href=\"{}\">Next projects</a></p>\n",
                            escape(next));
    }
    html += "</main>\n";
    send(res, status, kTitle, html);
}

// The plain password leaves the server in this reply and is not kept for a second showing, so the
// handlers answer with this page directly instead of redirecting. Reloading it posts the form
// again, which after a reset would make yet another password. "added" chooses between the notices
// for a new account and for a reset.
void AdminPage::showPassword(httplib::Response& res, const Account& admin, const std::string& token,
                             const std::string& email, const std::string& password, bool added) {
    send(res, 200, kTitle,
         headerHtml(admin, formToken(token)) +
                 fmt::format("<main>\n<p class=\"notice\" id=\"notice\" role=\"status\">{}</p>\n"
                             "<h2 id=\"password-for\">The password of {}</h2>\n<p>Give it to the "
                             "account's owner: it is shown only now, and the server keeps nothing "
                             "of it but its hash.</p>\n<p><code class=\"password\" "
                             "id=\"new-password\">{}</code> <button type=\"button\" "
                             "data-copy=\"new-password\">Copy</button></p>\n<p><a href=\"{}\" "
                             "id=\"back\">Back to the accounts</a></p>\n</main>\n",
                             added ? "Account " + escape(email) + " added."
                                   : "New password for " + escape(email) +
                                             "; its sessions have ended.",
                             escape(email), escape(password), kPath));
}

// --- requests -----------------------------------------------------------------------------------

void AdminPage::index(const httplib::Request& req, httplib::Response& res) {
    // Without a staff domain isStaff accepts nobody, so a sign-in form could not succeed; the page
    // says why instead.
    if (mSettings.staffDomain.empty()) {
        showOff(res);
        return;
    }
    std::string token;
    if (auto admin = signedIn(req, token)) {
        showDashboard(req, res, *admin, token, {});
        return;
    }
    showSignIn(res, 200, {});
}

// Does not use withForm, because there is no session yet to check. The steps go from cheap to
// costly: the form's token, the domain of the address, and only then the password.
void AdminPage::signIn(const httplib::Request& req, httplib::Response& res) {
    if (mSettings.staffDomain.empty()) {
        showOff(res);
        return;
    }
    std::string value = TokenCookie(req, kSignInCookie);
    // Without the cookie an empty token is expected, which formFromPage refuses. Hashing the empty
    // value instead would give one fixed token, the same for every browser.
    if (!formFromPage(req, value.empty() ? std::string() : signInToken(value))) {
        showSignIn(res, 403, {"The form was not sent by this page: sign in again.", true});
        return;
    }
    const std::string email = req.get_param_value("email");
    // An account of another domain is refused for its e-mail alone: nothing of it is looked up.
    if (!isStaff(email, mSettings.staffDomain)) {
        showSignIn(res, 403,
                   {"Only accounts of " + mSettings.staffDomain + " sign in here.", true});
        return;
    }
    SignInResult result = mServices.signIn(email, req.get_param_value("password"), req);
    // Accepted alone goes on below the switch; each other case sends its own reply and returns.
    // The sign-in form is drawn anew with each refusal and so carries a new token.
    switch (result.kind) {
    case SignInResult::Kind::Accepted: break;
    case SignInResult::Kind::Refused:
        // One message for both mistakes, so the reply does not tell whether the e-mail has an
        // account.
        showSignIn(res, 401, {"Wrong e-mail or password.", true});
        return;
    case SignInResult::Kind::Throttled:
        // The header tells programs the same wait that the notice tells the reader.
        res.set_header("Retry-After", std::to_string(result.waitSeconds));
        showSignIn(
                res, 429,
                {fmt::format("Too many attempts, try again in {} s.", result.waitSeconds), true});
        return;
    case SignInResult::Kind::Busy:
        res.set_header("Retry-After", "1");
        showSignIn(res, 503, {"The server is busy, try again in 1 s.", true});
        return;
    case SignInResult::Kind::DiskFull:
        showSignIn(res, 507, {"The server's disk is full.", true});
        return;
    case SignInResult::Kind::Failed:
        showSignIn(res, 500, {"The server cannot sign you in now.", true});
        return;
    }
    // A new token is made at each sign-in, and a value the browser brought along is not taken
    // over.
    std::string token = Credentials::newToken();
    std::int64_t now = mServices.now();
    // The session is stored before any cookie is sent. If that fails, the reply is the sign-in
    // form with status 500, and the browser holds no token for a session that does not exist.
    if (mStore.addSession(Credentials::hashToken(token), result.account.id, SessionKind::Page, now,
                          now + mSettings.pageSessionSeconds,
                          result.lane) != Store::WriteResult::Done) {
        showSignIn(res, 500, {"The server cannot sign you in now.", true});
        return;
    }
    Logger::Instance().Log(LogLevel::Info, "AdminPage::signIn() -> {} signed in to the page",
                           result.account.email);
    // Two headers of the same name are meant here: the library adds a header instead of replacing
    // one, and cookies need a line each. The second drops the sign-in cookie, which has done its
    // work.
    res.set_header("Set-Cookie", cookie(kSessionCookie, token, mSettings.pageSessionSeconds));
    res.set_header("Set-Cookie", cookie(kSignInCookie, "", 0));
    // A redirect does not pass through send(), so the reply that carries the session cookie has to
    // forbid caching itself.
    res.set_header("Cache-Control", "no-store");
    // Status 303 makes the browser fetch the page with GET, so a reload does not post the password
    // again.
    res.set_redirect(kPath, 303);
}

// The gate of the forms for signed-in staff. The session comes first because the expected form
// token is derived from its token. "run" is called at most once, before this returns, so handlers
// may capture the request and response by reference; when a check fails the reply is already
// written and "run" is skipped.
void AdminPage::withForm(
        const httplib::Request& req, httplib::Response& res,
        const std::function<void(const Account& admin, const std::string& token)>& run) {
    if (mSettings.staffDomain.empty()) {
        showOff(res);
        return;
    }
    std::string token;
    auto admin = signedIn(req, token);
    if (!admin) {
        showSignIn(res, 403, {"Sign in first.", true});
        return;
    }
    if (!formFromPage(req, formToken(token))) {
        Logger::Instance().Log(LogLevel::Warning,
                               "AdminPage::withForm() -> refused a form to {} without this "
                               "page's token, from {}",
                               req.path, req.remote_addr);
        // The person is signed in, so the refusal comes with a full dashboard whose forms carry
        // the right token, and the action can be tried again from there.
        showDashboard(req, res, *admin, token,
                      {"The form was not sent by this page: nothing was done.", true}, 403);
        return;
    }
    run(*admin, token);
}

void AdminPage::signOut(const httplib::Request& req, httplib::Response& res) {
    withForm(req, res, [&](const Account&, const std::string& token) {
        // The session is removed from the store and not just from the browser, so a copy of the
        // cookie has no session behind it either.
        mStore.removeSession(Credentials::hashToken(token));
        res.set_header("Set-Cookie", cookie(kSessionCookie, "", 0));
        res.set_redirect(kPath, 303);
    });
}

void AdminPage::addAccount(const httplib::Request& req, httplib::Response& res) {
    // Any signed-in staff may add accounts; administrator rights are not asked for, unlike in
    // resetPassword. The address may be of any domain, but an account outside the staff domain
    // cannot sign in to this page.
    withForm(req, res, [&](const Account& admin, const std::string& token) {
        const std::string email = req.get_param_value("email");
        if (!Credentials::isValidEmail(email)) {
            showDashboard(req, res, admin, token,
                          {"An e-mail needs an '@' and at most 254 characters.", true}, 400);
            return;
        }
        // The server chooses the password and stores only its hash. The plain text lives for this
        // request and reaches the reader through showPassword.
        const std::string password = Credentials::newPassword();
        const std::string hash = Credentials::hashPassword(password);
        // An empty hash means that hashing failed; it is treated like a failed write, and the
        // store is not called with it. Both cases leave the switch and end in the 500 below.
        switch (hash.empty() ? Store::AddResult::Failed
                             : mStore.addAccount(email, hash, mServices.now())) {
        case Store::AddResult::Added:
            Logger::Instance().Log(LogLevel::Info, "AdminPage::addAccount() -> {} added {}",
                                   admin.email, email);
            showPassword(res, admin, token, email, password, true);
            return;
        case Store::AddResult::Exists:
            showDashboard(req, res, admin, token, {email + " already has an account.", true}, 409);
            return;
        case Store::AddResult::DiskFull:
            showDashboard(req, res, admin, token, {"The server's disk is full.", true}, 507);
            return;
        case Store::AddResult::Failed: break;
        }
        showDashboard(req, res, admin, token, {"The account could not be added.", true}, 500);
    });
}

// Serves both directions. The checks run from the account's existence over the right to change it
// to the change itself, and each failure returns before the store is touched.
void AdminPage::setDisabled(const httplib::Request& req, httplib::Response& res, bool disabled) {
    withForm(req, res, [&](const Account& admin, const std::string& token) {
        auto account = FormAccount(mStore, req);
        if (!account) {
            showDashboard(req, res, admin, token, {"No such account.", true}, 404);
            return;
        }
        // The flag alone does not protect an account: outside the staff domain it gives no rights,
        // so any staff member may disable such an account. The dashboard shows its buttons by the
        // same rule.
        if (account->administrator && isStaff(account->email, mSettings.staffDomain) &&
            !admin.administrator) {
            showDashboard(req, res, admin, token,
                          {"Only an administrator disables or enables an administrator.", true},
                          403);
            return;
        }
        // Only disabling is refused for one's own account, as it would lock out the person at the
        // page.
        if (disabled && account->id == admin.id) {
            showDashboard(req, res, admin, token,
                          {"The account you are signed in with cannot be disabled here.", true},
                          409);
            return;
        }
        if (mStore.setAccountDisabled(account->id, disabled) != Store::WriteResult::Done) {
            showDashboard(req, res, admin, token, {"The account could not be changed.", true}, 500);
            return;
        }
        Logger::Instance().Log(LogLevel::Info, "AdminPage::setDisabled() -> {} {} {}", admin.email,
                               disabled ? "disabled" : "enabled", account->email);
        // Nothing here ends the sessions separately; the notice relies on setAccountDisabled
        // having done so.
        showDashboard(req, res, admin, token,
                      {account->email + (disabled ? " is disabled; its sessions have ended."
                                                  : " is enabled again."),
                       false});
    });
}

void AdminPage::resetPassword(const httplib::Request& req, httplib::Response& res) {
    withForm(req, res, [&](const Account& admin, const std::string& token) {
        // Checked before the account is looked up, so others get the same answer whether or not
        // the id exists.
        if (!admin.administrator) {
            Logger::Instance().Log(LogLevel::Warning,
                                   "AdminPage::resetPassword() -> refused to {}, who is no "
                                   "administrator",
                                   admin.email);
            showDashboard(req, res, admin, token,
                          {"Only an administrator gives accounts new passwords.", true}, 403);
            return;
        }
        auto account = FormAccount(mStore, req);
        if (!account) {
            showDashboard(req, res, admin, token, {"No such account.", true}, 404);
            return;
        }
        const std::string password = Credentials::newPassword();
        const std::string hash = Credentials::hashPassword(password);
        // The empty hash is tested first and stops the evaluation, so a failed hashing cannot
        // overwrite the password the account has.
        if (hash.empty() || mStore.setPasswordHash(account->id, hash) != Store::WriteResult::Done) {
            showDashboard(req, res, admin, token, {"The password could not be changed.", true},
                          500);
            return;
        }
        Logger::Instance().Log(LogLevel::Info,
                               "AdminPage::resetPassword() -> {} gave {} a new password",
                               admin.email, account->email);
        showPassword(res, admin, token, account->email, password, false);
    });
}

// Serves both directions as well, with the right checked first, then the account, then whether it
// may be changed.
void AdminPage::setAdministrator(const httplib::Request& req, httplib::Response& res,
                                 bool administrator) {
    withForm(req, res, [&](const Account& admin, const std::string& token) {
        if (!admin.administrator) {
            showDashboard(req, res, admin, token,
                          {"Only an administrator names administrators.", true}, 403);
            return;
        }
        auto account = FormAccount(mStore, req);
        if (!account) {
            showDashboard(req, res, admin, token, {"No such account.", true}, 404);
            return;
        }
        // Refused in both directions, so the administrator who sends this request does not lose
        // the right through it.
        if (account->id == admin.id) {
            showDashboard(req, res, admin, token, {"Your own rights are not changed here.", true},
                          409);
            return;
        }
        // The flag would have no effect on an account of another domain, since signedIn and the
        // dashboard ask for the staff domain too.
        if (!isStaff(account->email, mSettings.staffDomain)) {
            showDashboard(
                    req, res, admin, token,
                    {"Only accounts of " + mSettings.staffDomain + " can be administrators.", true},
                    409);
            return;
        }
        if (mStore.setAdministrator(account->id, administrator) != Store::WriteResult::Done) {
            showDashboard(req, res, admin, token, {"The account could not be changed.", true}, 500);
            return;
        }
        Logger::Instance().Log(LogLevel::Info, "AdminPage::setAdministrator() -> {} made {} {}",
                               admin.email, account->email,
                               administrator ? "an administrator" : "no administrator");
        showDashboard(req, res, admin, token,
                      {account->email + (administrator ? " is an administrator."
                                                       : " is no longer an administrator."),
                       false});
    });
}

void AdminPage::share(const httplib::Request& req, httplib::Response& res) {
    withForm(req, res, [&](const Account& admin, const std::string& token) {
        const std::string projectId = req.get_param_value("project");
        const std::string email = req.get_param_value("email");
        // An empty field is not looked up at all and ends in the same 404 as an unknown address.
        // Sharing takes an e-mail, because it is typed in; unsharing takes the id from its button.
        auto account = email.empty() ? std::nullopt : mStore.findAccount(email);
        if (!account) {
            showDashboard(req, res, admin, token,
                          {"No account has the e-mail " + email + ".", true}, 404);
            return;
        }
        // Each result sets the notice and, when it is an error, the status; the dashboard is drawn
        // once after the switch. A share that exists already counts as success and keeps 200, as
        // the wanted state is reached.
        Notice notice;
        int status = 200;
        switch (mStore.shareProject(projectId, account->id, mServices.now())) {
        case Store::ShareResult::Shared:
            Logger::Instance().Log(LogLevel::Info,
                                   "AdminPage::share() -> {} shared project {} with {}",
                                   admin.email, projectId, account->email);
            notice = {"The project is shared with " + account->email + ".", false};
            break;
        case Store::ShareResult::AlreadyShared:
            notice = {"The project is shared with " + account->email + " already.", false};
            break;
        case Store::ShareResult::Owner:
            notice = {account->email + " owns the project.", true};
            status = 409;
            break;
        case Store::ShareResult::NoSuchProject:
            notice = {"No such project.", true};
            status = 404;
            break;
        case Store::ShareResult::DiskFull:
            notice = {"The server's disk is full.", true};
            status = 507;
            break;
        case Store::ShareResult::Failed:
            notice = {"The project could not be shared.", true};
            status = 500;
            break;
        }
        showDashboard(req, res, admin, token, notice, status);
    });
}

void AdminPage::unshare(const httplib::Request& req, httplib::Response& res) {
    withForm(req, res, [&](const Account& admin, const std::string& token) {
        auto account = FormAccount(mStore, req);
        // Three cases share one answer: an account field that is no id, an id without an account,
        // and a share the store did not remove.
        if (!account || !mStore.unshareProject(req.get_param_value("project"), account->id)) {
            showDashboard(req, res, admin, token, {"No such share.", true}, 404);
            return;
        }
        Logger::Instance().Log(LogLevel::Info,
                               "AdminPage::unshare() -> {} took project {} back from {}",
                               admin.email, req.get_param_value("project"), account->email);
        showDashboard(req, res, admin, token,
                      {"The project is no longer shared with " + account->email + ".", false});
    });
}

void AdminPage::deleteProject(const httplib::Request& req, httplib::Response& res) {
    withForm(req, res, [&](const Account& admin, const std::string& token) {
        const std::string projectId = req.get_param_value("project");
        // An empty id is refused before the store sees it, so a form without the field cannot
        // start a deletion.
        if (projectId.empty() || !mStore.deleteProject(projectId)) {
            showDashboard(req, res, admin, token, {"The project could not be deleted.", true}, 404);
            return;
        }
        Logger::Instance().Log(LogLevel::Info,
                               "AdminPage::deleteProject() -> {} deleted project {}", admin.email,
                               projectId);
        // The callback is optional and is called only after the deletion succeeded, when there can
        // be contents to release.
        if (mServices.contentsReleased) mServices.contentsReleased();
        showDashboard(req, res, admin, token,
                      {"The project is deleted with its snapshots.", false});
    });
}

// The handlers capture this object's address, so the page must live as long as the server may call
// them. Requests can arrive on several threads at once and all use this same object.
void AdminPage::install(httplib::Server& server) {
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    const auto path = [](const char* tail) { return std::string(kPath) + tail; };
    server.Get("/tessary-server/admin", [](Req, Res res) { res.set_redirect(kPath, 301); });
    server.Get(kPath, [this](Req req, Res res) { index(req, res); });
    // The span is copied into the handler but not the bytes it points to, so these must stay in
    // place while the server runs. "no-cache" lets a browser keep the file but makes it ask before
    // using it again. No session is needed, as the sign-in page uses these files too.
    const auto file = [](std::span<const std::byte> bytes, const char* type) {
        return [bytes, type](Req, Res res) {
            res.set_content(reinterpret_cast<const char*>(bytes.data()), bytes.size(), type);
            res.set_header("X-Content-Type-Options", "nosniff");
            res.set_header("Cache-Control", "no-cache");
        };
    };
    // The library reads a route as a regular expression, so the dot is escaped; unescaped it would
    // match any character. The HTML names the file without the backslash.
    server.Get(path("admin\\.js"),
               file(Embedded::AdminPageScript(), "text/javascript; charset=utf-8"));
    server.Get(path("admin\\.css"), file(Embedded::AdminPageCss(), "text/css; charset=utf-8"));
    server.Post(path("login"), [this](Req req, Res res) { signIn(req, res); });
    server.Post(path("logout"), [this](Req req, Res res) { signOut(req, res); });
    server.Post(path("accounts/add"), [this](Req req, Res res) { addAccount(req, res); });
    // The route, not a form field, says whether to disable or enable; the same holds for promote
    // and demote below.
    server.Post(path("accounts/disable"),
                [this](Req req, Res res) { setDisabled(req, res, true); });
    server.Post(path("accounts/enable"),
                [this](Req req, Res res) { setDisabled(req, res, false); });
    server.Post(path("accounts/reset"), [this](Req req, Res res) { resetPassword(req, res); });
    server.Post(path("accounts/promote"),
                [this](Req req, Res res) { setAdministrator(req, res, true); });
    server.Post(path("accounts/demote"),
                [this](Req req, Res res) { setAdministrator(req, res, false); });
    server.Post(path("projects/share"), [this](Req req, Res res) { share(req, res); });
    server.Post(path("projects/unshare"), [this](Req req, Res res) { unshare(req, res); });
    server.Post(path("projects/delete"), [this](Req req, Res res) { deleteProject(req, res); });
}

} // namespace Tarn::Server
