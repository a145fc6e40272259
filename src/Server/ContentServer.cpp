#include "Server/ContentServer.h"

#include "Server/AdminPage.h"
#include "Server/AssetFiles.h"
#include "Server/ConnectionStream.h"
#include "Server/Credentials.h"
#include "Server/DataFolderLock.h"
#include "Server/HeadReader.h"
#include "Server/LoginThrottle.h"
#include "Server/Store.h"
#include "Server/TokenCookie.h"
#include "Server/UploadPath.h"
#include "Server/Utf8Text.h"
#include "Server/WorkerPool.h"

#include "Tarn/Core/FileHelpers.h"
#include "Tarn/Core/Logger.h"

#include <fmt/core.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>

namespace Tarn::Server {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kBase = "/tessary-server";
constexpr const char* kAssetUploadPath = "/tessary-server/api/v1/app/asset/upload";
constexpr const char* kCookieName = "tessary_session";
constexpr std::size_t kMaxTextPart = 4096; // a text part of a multipart upload
constexpr std::size_t kMaxNameBytes = 256; // a project name
constexpr std::size_t kMaxEmailBytes = 254;

std::string route(const char* path) { return std::string(kBase) + path; }

/// The endpoints and the one method each answers; the others get 405. A path ending in "/*"
/// takes one more segment there, not empty and without a slash (a snapshot's or an asset's name).
/// A light one (a ping, a version check, a session's own check) is served by threads of its own
/// that the bulk of the work (downloads, lists, uploads) never fills, ahead of it.
struct Endpoint {
    const char* method;
    std::string path;
    bool light = false;
};

bool endpointMatches(const Endpoint& endpoint, std::string_view target) {
    std::string_view path = endpoint.path;
    if (!path.ends_with("/*")) return target == path;
    path.remove_suffix(1);
    if (!target.starts_with(path)) return false;
    std::string_view name = target.substr(path.size());
    return !name.empty() && name.find('/') == std::string_view::npos;
}

std::vector<Endpoint> endpoints() {
    const char* table[][2] = {
            {"POST", "/auth/login"},
            {"GET", "/auth/revoke"},
            {"GET", "/auth/ping"},
            {"GET", "/auth/logout"},
            {"GET", "/api/v1/version"},
            {"GET", "/api/v1/download"},
            {"GET", "/api/v1/app/project/list"},
            {"GET", "/api/v1/app/snapshot/*"},
            {"GET", "/files/asset/*"},
            {"POST", "/api/v1/app/project/upload"},
            {"POST", "/api/v1/app/asset/bridge"},
            {"POST", "/api/v1/app/asset/upload"},
            {"POST", "/api/v1/app/project/finish"},
            {"GET", "/admin"},
            {"GET", "/admin/"},
            {"GET", "/admin/admin.js"},
            {"GET", "/admin/admin.css"},
            {"POST", "/admin/login"},
            {"POST", "/admin/logout"},
            {"POST", "/admin/accounts/add"},
            {"POST", "/admin/accounts/disable"},
            {"POST", "/admin/accounts/enable"},
            {"POST", "/admin/accounts/reset"},
            {"POST", "/admin/projects/share"},
            {"POST", "/admin/projects/unshare"},
            {"POST", "/admin/projects/delete"},
    };
    std::vector<Endpoint> list;
    for (auto& [method, path] : table) list.push_back({method, route(path)});
    for (Endpoint& endpoint : list) {
        for (const char* light :
             {"/auth/revoke", "/auth/ping", "/auth/logout", "/api/v1/version", "/api/v1/download"})
            endpoint.light = endpoint.light || endpoint.path == route(light);
    }
    return list;
}

/// Whether the request a head starts is one of the light endpoints' (by its request line alone:
/// the head is checked as a whole when its request is served).
bool isLightRequest(const std::vector<Endpoint>& table, std::string_view head) {
    std::size_t methodEnd = head.find(' ');
    if (methodEnd == std::string_view::npos) return false;
    std::string_view method = head.substr(0, methodEnd);
    std::string_view target = head.substr(methodEnd + 1);
    target = target.substr(0, std::min(target.find(' '), target.find('?')));
    for (const Endpoint& endpoint : table) {
        if (endpoint.light && method == endpoint.method && endpointMatches(endpoint, target))
            return true;
    }
    return false;
}

/// The light requests' threads, beside the --threads of the rest.
constexpr int kLightThreads = 16;
/// How much lower the scheduling priority of the bulk requests' threads is (their nice value).
constexpr int kBulkNiceness = 10;

void sendJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void sendError(httplib::Response& res, int status, const std::string& message) {
    sendJson(res, status, json{{"error", message}});
}

void sendDiskFull(httplib::Response& res) { sendError(res, 507, "the server's disk is full"); }

json versionJson(const VersionNumber& v) {
    return json{{"major", v.major}, {"minor", v.minor}, {"patch", v.patch}, {"fix", v.fix}};
}

const char* statusText(int status) {
    switch (status) {
    case 400: return "bad request";
    case 401: return "not signed in";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 408: return "request timeout";
    case 409: return "conflict";
    case 413: return "request too large";
    case 414: return "address too long";
    case 416: return "range not satisfiable";
    case 431: return "headers too large";
    case 507: return "the server's disk is full";
    default: return status >= 500 ? "server error" : "request refused";
    }
}

/// A decimal 32-bit value as a client may send it: unsigned, or the same bits as a signed value.
bool parseUint32(const std::string& text, std::uint32_t& value) {
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return false;
    if (number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    value = static_cast<std::uint32_t>(number);
    return true;
}

/// The session token of the request's Cookie headers, or empty.
std::string sessionToken(const httplib::Request& req) { return TokenCookie(req, kCookieName); }

/// Whether a request announces a body: its length, or chunks of unknown total.
struct BodyFraming {
    bool chunked = false;
    std::uint64_t length = 0;
    bool any() const { return chunked || length > 0; }
};

BodyFraming framingOf(const httplib::Request& req) {
    BodyFraming framing;
    std::string coding = req.get_header_value("Transfer-Encoding");
    for (char& c : coding) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    framing.chunked = coding.find("chunked") != std::string::npos;
    std::string length = req.get_header_value("Content-Length");
    std::from_chars(length.data(), length.data() + length.size(), framing.length);
    return framing;
}

/// One request on a connection, as its thread sees it while the HTTP layer handles it.
struct Exchange {
    ConnectionStream& stream;
    const Connection& connection;
    BodyFraming framing;
    bool routed = false; ///< the request line and headers were understood
    int status = 0;      ///< of the reply, once written
    /// A download's body, which the HeadReader sends once the reply's head is out.
    int tailFile = -1;
    std::uint64_t tailSize = 0;

    /// Whether the whole body was read, so that the connection may carry the next request.
    bool bodyRead(int replyStatus) const {
        if (!framing.any()) return true;
        // Every successful reply read its body; a refused chunked one may have stopped early.
        if (framing.chunked) return replyStatus < 400;
        return stream.bodyBytesRead() >= framing.length;
    }
    /// Whether the connection cannot carry another request: a limit was broken, the body was
    /// left unread, or the head was not understood (what follows it could be anything).
    bool mustClose(int replyStatus) const {
        return stream.fault() != ConnectionStream::Fault::None || !routed || !bodyRead(replyStatus);
    }
};

thread_local Exchange* tExchange = nullptr;

/// Requests served on one connection before it is closed.
constexpr int kRequestsPerConnection = 1000;

/// The HTTP layer's server, whose request handling (parsing, routing, replies) serves the
/// connections that the HeadReader and the request threads hold; its own listening is not used.
template <class Base> class GuardedServer final : public Base {
public:
    template <class... Args> explicit GuardedServer(Args&&... args)
        : Base(std::forward<Args>(args)...) {}

    bool processRequest(httplib::Stream& stream, bool lastOnConnection, bool& closed,
                        const std::function<void(httplib::Request&)>& setup) {
        return this->process_request(stream, lastOnConnection, closed, setup);
    }
};

/// What the request threads need of the HTTP layer: one request read, handled and answered.
using RequestProcessor =
        std::function<bool(httplib::Stream& stream, bool lastOnConnection, bool& closed,
                           const std::function<void(httplib::Request&)>& setup)>;

std::int64_t systemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
}

} // namespace

struct ContentServer::Impl {
    ServerSettings settings;
    DataFolderLock lock;
    std::unique_ptr<Store> ownStore;
    Store& store;
    AssetFiles files;
    LoginThrottle throttle;
    std::unique_ptr<AdminPage> page;
    std::unique_ptr<httplib::Server> http;
    RequestProcessor processor;
    std::unique_ptr<HeadReader> reader;
    std::unique_ptr<WorkerPool> pool;      // the bulk of the requests
    std::unique_ptr<WorkerPool> lightPool; // pings, version and session checks
    std::vector<Endpoint> table = endpoints();
    bool secure = false;
    SSL_CTX* tlsContext = nullptr; // owned by http
    int port = -1;
    std::atomic<bool> stopping{false};
    /// When open() began its clean-up: what is newer than this is no earlier run's.
    AssetFiles::Time openedAt;

    /// The stored files that this server's uploads are about to record (a file name once per
    /// upload); servers that share a database pin them there too.
    std::mutex pinMutex;
    std::multiset<std::string> pinned; // guarded by pinMutex

    /// The thread that ends expired sessions, forgets old sign-in counts and collects contents
    /// nothing refers to, and what wakes it.
    std::thread maintenance;
    std::mutex maintenanceMutex;
    std::condition_variable maintenanceWake;
    bool collectSoon = false; // guarded by maintenanceMutex

    explicit Impl(ServerSettings s)
        : settings(std::move(s)),
          ownStore(Store::make(settings.database, settings.dataDir, settings.databaseConnections)),
          store(*ownStore), throttle(settings.loginLimits, store) {}

    std::int64_t now() const { return settings.clock ? settings.clock() : systemSeconds(); }

    // --- sessions -------------------------------------------------------------------------------

    /// The account of the request's session, which is extended; else a 401 reply and nothing,
    /// or a 503 one when the database does not answer (the session may be there: the client
    /// keeps it and tries again). A request that does nothing but check its session looks it
    /// up in the light lane, ahead of downloads and lists.
    std::optional<Account> authenticate(const httplib::Request& req, httplib::Response& res,
                                        RequestLane lane = RequestLane::Bulk) {
        std::string token = sessionToken(req);
        std::optional<Account> account;
        bool unavailable = false;
        if (!token.empty()) {
            std::int64_t t = now();
            account = store.useSession(Credentials::hashToken(token), SessionKind::Editor, t,
                                       t + settings.sessionSeconds, &unavailable, lane);
        }
        if (account) return account;
        if (unavailable) {
            res.set_header("Retry-After", "5");
            sendError(res, 503, "the server cannot reach its records, try again in 5 s");
        } else {
            sendError(res, 401, "not signed in or session expired");
        }
        return account;
    }

    std::string cookie(const std::string& value, std::int64_t maxAge) const {
        std::string text = std::string(kCookieName) + "=" + value + "; Path=" + kBase +
                           "; Max-Age=" + std::to_string(maxAge) + "; HttpOnly; SameSite=Strict";
        if (secure) text += "; Secure";
        return text;
    }

    /// Starts a session of the account and replies with its e-mail and cookie.
    void startSession(httplib::Response& res, const Account& account,
                      RequestLane lane = RequestLane::Bulk) {
        std::string token = Credentials::newToken();
        std::int64_t t = now();
        switch (store.addSession(Credentials::hashToken(token), account.id, SessionKind::Editor, t,
                                 t + settings.sessionSeconds, lane)) {
        case Store::WriteResult::Done: break;
        case Store::WriteResult::DiskFull: sendDiskFull(res); return;
        case Store::WriteResult::Failed: sendError(res, 500, "cannot start a session"); return;
        }
        res.set_header("Set-Cookie", cookie(token, settings.sessionSeconds));
        res.set_header("Cache-Control", "no-store");
        sendJson(res, 200, json{{"email", account.email}});
    }

    /// Checks a sign-in's e-mail and password, counted by the throttle. An account that is
    /// disabled signs in as one that does not exist.
    SignInResult checkSignIn(const std::string& email, const std::string& password,
                             const httplib::Request& req) {
        SignInResult result;
        std::int64_t t = now();
        // Every local client has the same address, which is not counted as an address.
        bool sharedAddress = tExchange && !tExchange->connection.counted;
        const std::string client = Credentials::AddressGroup(req.remote_addr);
        LoginThrottle::Attempt attempt = throttle.begin(email, client, sharedAddress, t);
        if (attempt.recorded != Store::WriteResult::Done) {
            result.kind = attempt.recorded == Store::WriteResult::DiskFull
                                  ? SignInResult::Kind::DiskFull
                                  : SignInResult::Kind::Failed;
            return result;
        }
        if (!attempt.admitted) {
            result.kind = SignInResult::Kind::Throttled;
            result.waitSeconds = attempt.waitSeconds;
            return result;
        }
        // The attempt ends however the check ends; one whose password was not checked leaves
        // no trace.
        struct Ending {
            LoginThrottle& throttle;
            const LoginThrottle::Attempt& attempt;
            std::function<std::int64_t()> clock;
            LoginThrottle::Outcome outcome = LoginThrottle::Outcome::NotChecked;
            ~Ending() { throttle.end(attempt, outcome, clock()); }
        } ending{throttle, attempt, [this] { return now(); }};
        std::optional<Account> account;
        if (!email.empty() && email.size() <= kMaxEmailBytes) account = store.findAccount(email);
        if (account && account->disabled) account.reset();
        // An address that failed lately learns nothing new from the time an unknown e-mail
        // takes: it is refused without a hash, which its guesses would otherwise keep busy.
        Credentials::Check check =
                !account && attempt.clientFailing
                        ? Credentials::Check::Mismatch
                        : Credentials::checkPassword(account ? account->passwordHash : "", password,
                                                     client, attempt.knownClient);
        if (check == Credentials::Check::Busy) {
            result.kind = SignInResult::Kind::Busy;
            return result;
        }
        if (check != Credentials::Check::Match) {
            ending.outcome = LoginThrottle::Outcome::Failed;
            Logger::Instance().Log(LogLevel::Warning,
                                   "ContentServer::login() -> failed sign-in from {}",
                                   req.remote_addr);
            result.kind = SignInResult::Kind::Refused;
            return result;
        }
        ending.outcome = LoginThrottle::Outcome::Succeeded;
        result.kind = SignInResult::Kind::Accepted;
        result.lane = attempt.lane();
        result.account = *account;
        return result;
    }

    void login(const httplib::Request& req, httplib::Response& res) {
        if (!req.has_param("email") || !req.has_param("password")) {
            sendError(res, 400, "e-mail and password are required");
            return;
        }
        SignInResult result =
                checkSignIn(req.get_param_value("email"), req.get_param_value("password"), req);
        switch (result.kind) {
        case SignInResult::Kind::Accepted: startSession(res, result.account, result.lane); break;
        case SignInResult::Kind::Refused: sendError(res, 401, "wrong e-mail or password"); break;
        case SignInResult::Kind::Throttled:
            res.set_header("Retry-After", std::to_string(result.waitSeconds));
            sendError(res, 429,
                      "too many failed sign-ins, try again in " +
                              std::to_string(result.waitSeconds) + " s");
            break;
        case SignInResult::Kind::Busy:
            res.set_header("Retry-After", "1");
            sendError(res, 503, "the server is busy with other sign-ins, try again in 1 s");
            break;
        case SignInResult::Kind::DiskFull: sendDiskFull(res); break;
        case SignInResult::Kind::Failed: sendError(res, 500, "cannot count the sign-in"); break;
        }
    }

    void revoke(const httplib::Request& req, httplib::Response& res) {
        auto account = authenticate(req, res, RequestLane::Light);
        if (!account) return;
        store.removeSession(Credentials::hashToken(sessionToken(req)));
        startSession(res, *account);
    }

    void ping(const httplib::Request& req, httplib::Response& res) {
        if (auto account = authenticate(req, res, RequestLane::Light))
            sendJson(res, 200, json{{"email", account->email}});
    }

    void logout(const httplib::Request& req, httplib::Response& res) {
        if (!authenticate(req, res, RequestLane::Light)) return;
        store.removeSession(Credentials::hashToken(sessionToken(req)));
        res.set_header("Set-Cookie", cookie("", 0));
        sendJson(res, 200, json::object());
    }

    // --- version --------------------------------------------------------------------------------

    void version(const httplib::Request&, httplib::Response& res) {
        sendJson(res, 200,
                 json{{"latest", versionJson(settings.latest)},
                      {"minimum", versionJson(settings.minimum)}});
    }

    void downloadPage(const httplib::Request&, httplib::Response& res) {
        const VersionNumber& v = settings.latest;
        std::string version = "v" + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                              std::to_string(v.patch) + "-" + std::to_string(v.fix);
        res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tessary " +
                                version + "</title></head><body><h1>Tessary " + version +
                                "</h1><p>The latest release of the editor is " + version +
                                ". Ask the administrator of this server for the installer."
                                "</p></body></html>",
                        "text/html; charset=utf-8");
    }

    // --- projects -------------------------------------------------------------------------------

    /// The page a list request asks for ("offset"), or the whole list; false (a 400 reply) when
    /// the offset is no number.
    static bool pageAsked(const httplib::Request& req, httplib::Response& res,
                          std::optional<std::size_t>& offset) {
        if (!req.has_param("offset")) return true;
        std::string text = req.get_param_value("offset");
        std::size_t value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
            sendError(res, 400, "offset must be a decimal number");
            return false;
        }
        offset = value;
        return true;
    }

    /// Replies with one page, telling where the next one starts.
    static void sendPage(httplib::Response& res, std::string body,
                         const std::optional<std::size_t>& next) {
        if (next) res.set_header("X-Next-Offset", std::to_string(*next));
        res.status = 200;
        res.set_content(std::move(body), "application/json");
    }

    /// Replies with a whole list, written page by page as the client takes it: the reply never
    /// sits in memory whole, however long the list.
    static void streamPages(httplib::Response& res,
                            std::function<bool(std::string& text)> nextPiece) {
        res.status = 200;
        res.set_chunked_content_provider(
                "application/json",
                [nextPiece = std::move(nextPiece)](std::size_t, httplib::DataSink& sink) {
                    std::string text;
                    bool more = nextPiece(text);
                    if (!text.empty() && !sink.write(text.data(), text.size())) return false;
                    if (!more) sink.done();
                    return true;
                });
    }

    /// A snapshot as the lists show it: its author, and the snapshots it was made from (two for
    /// a merge: the version it was made on top of, then the one merged in).
    static json snapshotJson(const SnapshotRecord& snapshot) {
        json parents = json::array();
        for (const std::string* parent : {&snapshot.parent, &snapshot.mergedParent}) {
            if (!parent->empty()) parents.push_back(*parent);
        }
        return json{{"id", snapshot.id},
                    {"description", snapshot.description},
                    {"user_entity", {{"email", snapshot.authorEmail}}},
                    {"created", snapshot.created},
                    {"parents", std::move(parents)}};
    }

    /// Writes the projects of a page as JSON array elements, continuing the project that the
    /// page before left open (its snapshots go on in this one).
    struct ProjectListWriter {
        bool open = false; ///< a project's snapshot array is not closed yet
        bool first = true;
        std::string lastProject;

        void write(const std::vector<ProjectRecord>& projects, std::string& text) {
            for (const ProjectRecord& project : projects) {
                bool continues = open && project.id == lastProject;
                if (!continues) {
                    if (open) text += "]}";
                    if (!first) text += ',';
                    first = false;
                    text += json{{"id", project.id}, {"name", project.name}}.dump();
                    text.pop_back(); // the object stays open for its snapshots
                    text += ",\"snapshot_entities\":[";
                }
                for (std::size_t i = 0; i < project.snapshots.size(); ++i) {
                    const SnapshotRecord& snapshot = project.snapshots[i];
                    if (continues || i > 0) text += ',';
                    text += snapshotJson(snapshot).dump();
                }
                open = true;
                lastProject = project.id;
            }
        }
        void close(std::string& text) const { text += open ? "]}]" : "]"; }
    };

    void projectList(const httplib::Request& req, httplib::Response& res) {
        auto account = authenticate(req, res);
        if (!account) return;
        std::optional<std::size_t> offset;
        if (!pageAsked(req, res, offset)) return;
        const std::size_t pageSize = std::max<std::size_t>(settings.pageSizes.projectSnapshots, 1);
        // A page is found by the last snapshot of the one before ("after", named by the reply's
        // X-Next-After) where the client gives it, else by its offset alone (clients of earlier
        // releases), and after a snapshot that left the list meanwhile by its offset too.
        const std::string after = req.get_param_value("after");
        if (offset || !after.empty()) {
            std::optional<Page<ProjectRecord>> page;
            if (!after.empty()) page = store.listProjectsAfter(account->id, after, pageSize);
            if (!page && !offset) {
                sendError(res, 400, "after names no snapshot of the list, and no offset is given");
                return;
            }
            if (!page) page = store.listProjects(account->id, *offset, pageSize);
            const std::size_t start = offset.value_or(0);
            if (page->nextOffset) page->nextOffset = start + pageSize;
            // A project whose snapshots go on in the next page is in both: the client joins them.
            ProjectListWriter writer;
            std::string text = "[";
            writer.write(page->items, text);
            writer.close(text);
            if (page->nextOffset && !page->items.empty()) {
                res.set_header("X-Next-After", page->items.back().snapshots.back().id);
            }
            sendPage(res, std::move(text), page->nextOffset);
            return;
        }
        // Streamed page by page, each found by the last snapshot of the one before.
        struct State {
            ProjectListWriter writer;
            std::size_t served = 0;
            std::string lastSnapshot;
        };
        auto state = std::make_shared<State>();
        std::int64_t accountId = account->id;
        streamPages(res, [this, state, accountId, pageSize](std::string& text) {
            std::optional<Page<ProjectRecord>> page;
            if (state->served == 0) text += '[';
            if (!state->lastSnapshot.empty()) {
                page = store.listProjectsAfter(accountId, state->lastSnapshot, pageSize);
            }
            // The first page, and the next one after a snapshot that left the list meanwhile
            // (its project deleted), by position.
            if (!page) page = store.listProjects(accountId, state->served, pageSize);
            state->writer.write(page->items, text);
            state->served += pageSize;
            if (page->nextOffset && !page->items.empty()) {
                state->lastSnapshot = page->items.back().snapshots.back().id;
                return true;
            }
            state->writer.close(text);
            return false;
        });
    }

    /// A snapshot's files as JSON array elements.
    static void writeFiles(const std::vector<SnapshotEntry>& entries, bool first,
                           std::string& text) {
        for (const SnapshotEntry& entry : entries) {
            if (!first) text += ',';
            first = false;
            text += json{{"path", entry.path},
                         {"asset", entry.assetId},
                         {"asset_entity",
                          {{"id", entry.assetId},
                           {"checksum", entry.checksum},
                           {"size", entry.size}}}}
                            .dump();
        }
    }

    void snapshot(const httplib::Request& req, httplib::Response& res) {
        auto account = authenticate(req, res);
        if (!account) return;
        auto snapshot = store.findSnapshot(account->id, req.matches[1].str());
        if (!snapshot) {
            sendError(res, 404, "no such snapshot");
            return;
        }
        if (!snapshot->complete) {
            sendError(res, 409, "the snapshot's upload has not finished");
            return;
        }
        json head = snapshotJson(*snapshot);
        head["project"] = {{"id", snapshot->projectId}};
        if (req.get_param_value("assets") != "true") {
            sendJson(res, 200, head);
            return;
        }
        std::optional<std::size_t> offset;
        if (!pageAsked(req, res, offset)) return;
        // The object without its closing brace, then its file list.
        std::string start = head.dump();
        start.pop_back();
        start += ",\"asset_snapshot_entities\":[";
        const std::size_t pageSize = std::max<std::size_t>(settings.pageSizes.snapshotFiles, 1);
        if (offset) {
            Page<SnapshotEntry> page = store.snapshotFiles(snapshot->id, *offset, pageSize);
            writeFiles(page.items, true, start);
            start += "]}";
            sendPage(res, std::move(start), page.nextOffset);
            return;
        }
        // Streamed page by page, each found by the last path of the one before.
        struct State {
            bool first = true;
            std::string lastPath;
        };
        auto state = std::make_shared<State>();
        streamPages(res, [this, state, start, id = snapshot->id, pageSize](std::string& text) {
            bool first = state->first;
            if (first) text = start;
            state->first = false;
            Page<SnapshotEntry> page = store.snapshotFilesAfter(id, state->lastPath, pageSize);
            writeFiles(page.items, first, text);
            if (page.nextOffset && !page.items.empty()) {
                state->lastPath = page.items.back().path;
                return true;
            }
            text += "]}";
            return false;
        });
    }

    void assetFile(const httplib::Request& req, httplib::Response& res) {
        auto account = authenticate(req, res);
        if (!account) return;
        auto asset = store.findAsset(account->id, req.matches[1].str());
        if (!asset) {
            sendError(res, 404, "no such asset");
            return;
        }
        fs::path path = files.pathOf(asset->fileName);
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0 ||
            static_cast<std::uint64_t>(info.st_size) != asset->size) {
            if (fd >= 0) ::close(fd);
            Logger::Instance().Log(LogLevel::Fatal,
                                   "ContentServer::assetFile() -> stored content missing : {}",
                                   path);
            sendError(res, 500, "stored content is missing");
            return;
        }
        // Downloads answer whole files: a range within the file gets it whole (200), one wholly
        // past its end 416.
        if (!req.ranges.empty()) {
            bool satisfiable = false;
            for (const auto& [first, last] : req.ranges) {
                satisfiable |= first < 0 ? last > 0 && asset->size > 0
                                         : static_cast<std::uint64_t>(first) < asset->size;
            }
            ignoreRanges(req);
            if (!satisfiable) {
                ::close(fd);
                res.set_header("Content-Range", "bytes */" + std::to_string(asset->size));
                sendError(res, 416, "the range lies past the end of the file");
                return;
            }
        }
        // The head goes out from here; the body from the HeadReader, at the client's pace
        // without holding this thread.
        res.status = 200;
        res.set_header("Content-Type", "application/octet-stream");
        res.set_header("Content-Length", std::to_string(asset->size));
        if (req.method == "HEAD" || asset->size == 0 || !tExchange) {
            ::close(fd);
            return;
        }
        tExchange->tailFile = fd;
        tExchange->tailSize = asset->size;
    }

    void projectUpload(const httplib::Request& req, httplib::Response& res) {
        auto account = authenticate(req, res);
        if (!account) return;
        std::string name = req.get_param_value("name");
        std::string description = req.get_param_value("description");
        std::string parent = req.get_param_value("parent");
        if (!req.has_param("name") || name.empty() || name.size() > kMaxNameBytes ||
            !IsPrintableText(name) || !IsValidUtf8(name)) {
            sendError(res, 400, "a project needs a name of 1 to 256 bytes of printable UTF-8");
            return;
        }
        if (description.size() > kMaxTextPart || description.find('\0') != std::string::npos ||
            !IsValidUtf8(description) || parent.size() > 64 || !IsValidUtf8(parent)) {
            sendError(res, 400, "a description must be UTF-8 text of at most 4096 bytes");
            return;
        }
        SnapshotStart start{name,   description,
                            parent, req.get_param_value("merged"),
                            now(),  now() - settings.uploadIdleSeconds};
        if (start.mergedParent.size() > 64 || !IsValidUtf8(start.mergedParent)) {
            sendError(res, 400, "a merged parent must be a snapshot id");
            return;
        }
        SnapshotMade made;
        const Store::SnapshotResult result = store.addSnapshot(account->id, start, made);
        switch (result) {
        case Store::SnapshotResult::Created:
            sendJson(res, 200,
                     json{{"project", {{"id", made.projectId}, {"name", name}}},
                          {"snapshot", {{"id", made.snapshotId}, {"description", description}}}});
            break;
        case Store::SnapshotResult::UnknownParent:
            sendError(res, 404, "no such parent snapshot");
            break;
        case Store::SnapshotResult::NewerVersion:
        case Store::SnapshotResult::Uploading: {
            // Refused before any file is sent: the editor merges with the newer version, or
            // waits for the upload under way to end.
            const bool newer = result == Store::SnapshotResult::NewerVersion;
            sendJson(
                    res, 409,
                    json{{"error",
                          newer ? fmt::format("a newer version by {} exists", made.otherAuthor)
                                : fmt::format("{} is uploading a newer version", made.otherAuthor)},
                         {"reason", newer ? "newer" : "uploading"},
                         {"project", {{"id", made.projectId}}},
                         {"snapshot",
                          {{"id", made.otherSnapshot},
                           {"user_entity", {{"email", made.otherAuthor}}}}}});
            break;
        }
        case Store::SnapshotResult::DiskFull: sendDiskFull(res); break;
        case Store::SnapshotResult::Failed: sendError(res, 500, "cannot record the project"); break;
        }
    }

    /// The snapshot and path of a transfer request, checked; else an error reply and nothing.
    std::optional<SnapshotRecord> checkTarget(const Account& account, const std::string& snapshotId,
                                              const std::string& path, httplib::Response& res) {
        if (!IsValidUploadPath(path)) {
            sendError(res, 400, "a path must be relative, '/'-separated UTF-8, without '..'");
            return std::nullopt;
        }
        auto snapshot = store.findSnapshot(account.id, snapshotId);
        if (!snapshot) {
            sendError(res, 404, "no such snapshot");
            return std::nullopt;
        }
        if (snapshot->sealed) {
            sendSealed(res);
            return std::nullopt;
        }
        return snapshot;
    }

    static void sendSealed(httplib::Response& res) {
        sendError(res, 409, "the snapshot is finished and cannot change");
    }

    /// An entry's record written; else an error reply and false.
    bool recorded(Store::EntryResult result, httplib::Response& res) {
        switch (result) {
        case Store::EntryResult::Done: return true;
        case Store::EntryResult::Sealed: sendSealed(res); return false;
        case Store::EntryResult::Gone: sendError(res, 404, "the snapshot is gone"); return false;
        case Store::EntryResult::DiskFull: sendDiskFull(res); return false;
        case Store::EntryResult::Failed: break;
        }
        sendError(res, 500, "cannot record the file");
        return false;
    }

    void finishSnapshot(const httplib::Request& req, httplib::Response& res) {
        auto account = authenticate(req, res);
        if (!account) return;
        auto snapshot = store.findSnapshot(account->id, req.get_param_value("snapshot"));
        if (!snapshot) {
            sendError(res, 404, "no such snapshot");
            return;
        }
        switch (store.finishSnapshot(snapshot->id)) {
        case Store::FinishResult::Finished:
            sendJson(res, 200, json{{"snapshot", {{"id", snapshot->id}}}});
            break;
        case Store::FinishResult::Incomplete:
            sendError(res, 409, "the snapshot holds no file or still misses an announced one");
            break;
        case Store::FinishResult::Gone: sendError(res, 404, "no such snapshot"); break;
        case Store::FinishResult::DiskFull: sendDiskFull(res); break;
        case Store::FinishResult::Failed: sendError(res, 500, "cannot record the snapshot"); break;
        }
    }

    void assetBridge(const httplib::Request& req, httplib::Response& res) {
        auto account = authenticate(req, res);
        if (!account) return;
        std::uint32_t checksum = 0, size = 0;
        for (const char* field : {"name", "checksum", "size", "snapshot", "path"}) {
            if (!req.has_param(field)) {
                sendError(res, 400, std::string("missing field ") + field);
                return;
            }
        }
        if (!parseUint32(req.get_param_value("checksum"), checksum) ||
            !parseUint32(req.get_param_value("size"), size)) {
            sendError(res, 400, "checksum and size must be decimal 32-bit numbers");
            return;
        }
        // The content's BLAKE2b hash (32 bytes, lower-case hexadecimal), which names it; a
        // client that sends its CRC-32 alone (an earlier release) always sends the bytes, since
        // any number of contents share a CRC-32 and size.
        std::string hash = req.get_param_value("hash");
        if (req.has_param("hash") &&
            (hash.size() != 64 ||
             hash.find_first_not_of("0123456789abcdef") != std::string::npos)) {
            sendError(res, 400, "hash must be 64 lower-case hexadecimal digits");
            return;
        }
        std::string snapshotId = req.get_param_value("snapshot");
        std::string path = req.get_param_value("path");
        auto snapshot = checkTarget(*account, snapshotId, path, res);
        if (!snapshot) return;
        // Only content the account may reach is offered (its own, or what its project holds),
        // and only the content the hash names: otherwise the client sends the bytes.
        std::vector<AssetRecord> held;
        if (!hash.empty())
            held = store.findAssets(account->id, snapshot->projectId, checksum, size);
        auto match = std::find_if(held.begin(), held.end(), [&hash](const AssetRecord& asset) {
            return asset.contentHash == hash;
        });
        if (match != held.end()) {
            Store::EntryResult attached = store.attachEntry(snapshotId, path, *match, now());
            if (attached == Store::EntryResult::Done) {
                sendJson(res, 200, json{{"asset", match->id}});
                return;
            }
            // Collected a moment ago: the client sends the bytes, as for content never held.
            if (attached != Store::EntryResult::Gone) {
                recorded(attached, res);
                return;
            }
        }
        if (!recorded(store.announceEntry(snapshotId, path, checksum, size, now()), res)) return;
        sendError(res, 404, "content not held, upload it");
    }

    void assetUpload(const httplib::Request& req, httplib::Response& res,
                     const httplib::ContentReader& reader) {
        // A request refused before its body is read leaves the body unread: the connection is
        // closed after the reply rather than reading what may be a gigabyte for nothing.
        auto account = authenticate(req, res);
        if (!account) return;
        if (!req.is_multipart_form_data()) {
            sendError(res, 400, "a multipart body is expected");
            return;
        }
        std::string current;
        std::map<std::string, std::string> texts;
        std::unique_ptr<AssetWriter> writer;
        enum class Stop { None, TooLarge, UnknownPart, NoRoom, WriteFailed } stop = Stop::None;
        bool received = reader(
                [&](const httplib::MultipartFormData& part) {
                    current = part.name;
                    if (current == "snapshot" || current == "path") return !texts.count(current);
                    if (current != "file") {
                        stop = Stop::UnknownPart;
                        return false;
                    }
                    if (writer) return false; // one file per upload
                    writer = files.begin();
                    if (!writer)
                        stop = AssetFiles::isDiskFull(errno) ? Stop::NoRoom : Stop::WriteFailed;
                    return writer != nullptr;
                },
                [&](const char* data, std::size_t length) {
                    if (current == "file") {
                        if (writer->size() + length > settings.maxUploadBytes) {
                            stop = Stop::TooLarge;
                            return false;
                        }
                        if (writer->write(data, length)) return true;
                        stop = writer->diskFull() ? Stop::NoRoom : Stop::WriteFailed;
                        return false;
                    }
                    std::string& text = texts[current];
                    if (text.size() + length > kMaxTextPart) return false;
                    text.append(data, length);
                    return true;
                });
        if (!received || stop != Stop::None) {
            switch (stop) {
            case Stop::TooLarge:
                sendError(res, 413, "the file is larger than this server accepts");
                break;
            case Stop::UnknownPart:
                sendError(res, 400, "only the parts snapshot, path and file are taken");
                break;
            case Stop::NoRoom: sendDiskFull(res); break;
            case Stop::WriteFailed: sendError(res, 500, "cannot store the file"); break;
            case Stop::None: sendError(res, 400, "incomplete or malformed upload"); break;
            }
            return;
        }
        if (!writer || !texts.count("snapshot") || !texts.count("path")) {
            sendError(res, 400, "parts snapshot, path and file are required");
            return;
        }
        const std::string& snapshotId = texts["snapshot"];
        const std::string& path = texts["path"];
        if (!checkTarget(*account, snapshotId, path, res)) return;
        if (!writer->finish()) {
            if (writer->diskFull()) {
                sendDiskFull(res);
            } else {
                sendError(res, 500, "cannot store the file");
            }
            return;
        }
        // A file announced by the bridge must arrive with the checksum and size announced, both
        // compared whole.
        auto entry = store.findEntry(snapshotId, path);
        if (entry && entry->assetId.empty() &&
            (entry->checksum != writer->checksum() || entry->size != writer->size())) {
            sendError(res, 400, "checksum or size does not match the announced file");
            return;
        }
        // Pinned before it is moved into place or found there, until its record is written: the
        // collection of contents leaves it alone meanwhile.
        FilePin pin(*this, AssetFiles::fileNameOf(writer->checksum(), writer->size(),
                                                  writer->contentHash()));
        if (!pin.held()) {
            sendError(res, 500, "cannot store the file");
            return;
        }
        auto fileName = files.commit(*writer);
        if (!fileName) {
            sendError(res, 500, "cannot store the file");
            return;
        }
        AssetRecord stored;
        if (!recorded(store.recordUpload(account->id, snapshotId, path, writer->checksum(),
                                         writer->size(), writer->contentHash(), *fileName, now(),
                                         stored),
                      res)) {
            return;
        }
        sendJson(res, 200,
                 json{{"asset", stored.id}, {"checksum", stored.checksum}, {"size", stored.size}});
    }

    // --- stored contents ------------------------------------------------------------------------

    /// A stored file that an upload of this server is about to rely on, pinned while the object
    /// lives: in this server, and in the database when servers share it.
    class FilePin {
    public:
        FilePin(Impl& server, std::string fileName) : mServer(server), mFile(std::move(fileName)) {
            {
                std::lock_guard lock(mServer.pinMutex);
                mServer.pinned.insert(mFile);
            }
            if (mServer.store.shared()) {
                mId = mServer.store.addPin(mFile, mServer.files.instance(), mServer.now());
                mHeld = !mId.empty();
            }
        }
        ~FilePin() {
            if (!mId.empty()) mServer.store.removePin(mId);
            std::lock_guard lock(mServer.pinMutex);
            mServer.pinned.erase(mServer.pinned.find(mFile));
        }
        FilePin(const FilePin&) = delete;
        FilePin& operator=(const FilePin&) = delete;
        bool held() const { return mHeld; }

    private:
        Impl& mServer;
        std::string mFile;
        std::string mId;
        bool mHeld = true;
    };

    /// Whether a record, or an upload of any server, names a stored file.
    bool fileInUse(const std::string& fileName) {
        {
            std::lock_guard lock(pinMutex);
            if (pinned.count(fileName)) return true;
        }
        return store.fileInUse(fileName);
    }

    /// One collection: the pins and temporaries of servers that ended, the records of contents
    /// nothing refers to that were not used within the grace time, and the stored files that no
    /// record or upload names any more.
    Collection collect() {
        Collection done;
        const auto inUse = [this](const std::string& name) { return fileInUse(name); };
        std::vector<std::string> ended;
        files.removeTemporaries(openedAt, &ended, inUse);
        std::set<std::string> instances;
        for (const auto& [file, instance] : store.pins()) instances.insert(instance);
        for (const std::string& instance : instances) {
            if (!files.instanceRuns(instance)) ended.push_back(instance);
        }
        for (const std::string& instance : ended) store.removePins(instance);
        std::vector<std::string> released =
                store.collectContents(now() - settings.contentGraceSeconds);
        done.contents = static_cast<int>(released.size());
        for (const std::string& name : released) done.files += files.removeUnlessUsed(name, inUse);
        // Files no record ever named: content of a server killed between moving it into place
        // and recording it. Only what came before the records were read is asked about.
        AssetFiles::Time sweep = AssetFiles::now();
        done.files += files.removeUnreferenced(store.assetFileNames(), sweep, inUse);
        if (done.contents > 0 || done.files > 0) {
            Logger::Instance().Log(LogLevel::Info,
                                   "ContentServer::collect() -> removed {} contents nothing "
                                   "refers to, {} stored files",
                                   done.contents, done.files);
        }
        return done;
    }

    /// Ends expired sessions and forgets old sign-in counts every minute, and collects contents
    /// every collectSeconds (and soon after a project is deleted), until the server stops.
    void maintain() {
        using Clock = std::chrono::steady_clock;
        const auto period =
                std::chrono::seconds(std::max<std::int64_t>(settings.collectSeconds, 1));
        Clock::time_point nextCollection = Clock::now() + period;
        std::unique_lock lock(maintenanceMutex);
        while (!stopping) {
            maintenanceWake.wait_for(lock, std::chrono::seconds(60),
                                     [this] { return stopping.load() || collectSoon; });
            if (stopping) break;
            bool collectNow = collectSoon || Clock::now() >= nextCollection;
            collectSoon = false;
            lock.unlock();
            store.removeExpiredSessions(now());
            throttle.prune(now());
            if (collectNow) {
                collect();
                nextCollection = Clock::now() + period;
            }
            lock.lock();
        }
    }

    void collectLater() {
        {
            std::lock_guard lock(maintenanceMutex);
            collectSoon = true;
        }
        maintenanceWake.notify_all();
    }

    // --- wiring ---------------------------------------------------------------------------------

    /// The largest upload body: the largest file and room for the multipart framing around it.
    std::uint64_t payloadLimit() const { return settings.maxUploadBytes + 64 * 1024; }

    /// The largest body a request may send, counted as it comes (chunk framing included).
    std::uint64_t bodyLimit(const httplib::Request& req) const {
        if (req.path == kAssetUploadPath) return payloadLimit() + payloadLimit() / 16;
        return settings.requestLimits.smallBodyBytes;
    }

    /// Makes the HTTP layer answer a request as if it asked for no range. It cuts every reply
    /// to the ranges a request names, and gets those past the end wrong (an impossible length);
    /// this server answers whole replies only. The request object is the layer's own and not
    /// const, so it may be changed.
    static void ignoreRanges(const httplib::Request& req) {
        const_cast<httplib::Request&>(req).ranges.clear();
    }

    /// Refuses before any body is read: a body larger than the route takes (413), and a known
    /// path asked with another method (405).
    httplib::Server::HandlerResponse checkRequest(const httplib::Request& req,
                                                  httplib::Response& res) {
        // Only an asset download looks at a range (to refuse one past the end).
        if (!endpointMatches({"GET", route("/files/asset/*")}, req.path)) ignoreRanges(req);
        BodyFraming framing = framingOf(req);
        std::uint64_t limit = req.path == kAssetUploadPath ? payloadLimit() : bodyLimit(req);
        if (framing.length > limit) {
            res.set_header("Connection", "close");
            sendError(res, 413, "the request is larger than this server accepts");
            return httplib::Server::HandlerResponse::Handled;
        }
        std::string method = req.method == "HEAD" ? "GET" : req.method;
        for (const Endpoint& endpoint : table) {
            if (!endpointMatches(endpoint, req.path)) continue;
            if (method == endpoint.method) return httplib::Server::HandlerResponse::Unhandled;
            res.set_header("Allow", endpoint.method);
            res.set_header("Connection", "close");
            sendError(res, 405, "method not allowed");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    }

    /// Serves the requests of a connection whose head has arrived, as long as the next one is
    /// here already; then hands it back to the reader to wait for its next request, or closes
    /// it (after a limit, an unread body, a head not understood, or when the server stops).
    void serveConnection(const std::shared_ptr<Connection>& connection) {
        using std::chrono::seconds;
        const RequestLimits& limits = settings.requestLimits;
        ConnectionStream stream(connection->socket, connection->ssl, seconds(limits.writeSeconds));
        stream.preload(std::move(connection->pending));
        connection->pending.clear();
        while (true) {
            // Request line, header lines and the blank line that ends them.
            stream.beginHead(limits.headBytes, limits.headerLines + 2,
                             ConnectionStream::Clock::now() + seconds(limits.headSeconds));
            Exchange exchange{stream, *connection, {}};
            tExchange = &exchange;
            bool closed = false;
            bool last = connection->served + 1 >= kRequestsPerConnection;
            bool answered = processor(stream, last, closed, [&](httplib::Request& req) {
                exchange.routed = true;
                exchange.framing = framingOf(req);
                stream.beginBody(bodyLimit(req), seconds(limits.bodyGraceSeconds),
                                 limits.minBodyBytesPerSecond);
            });
            tExchange = nullptr;
            ++connection->served;
            bool sent = stream.flush();
            bool closing = closed || exchange.mustClose(exchange.status) || last;
            if (exchange.tailFile >= 0) {
                if (!answered || !sent || stopping) {
                    ::close(exchange.tailFile);
                    reader->close(connection, false);
                    return;
                }
                // The download's body is the reader's to send; then it waits for the next
                // request, or closes as the reply said.
                connection->tailFile = exchange.tailFile;
                connection->tailOffset = 0;
                connection->tailEnd = exchange.tailSize;
                connection->closeAfterTail = closing;
                break;
            }
            if (!answered || !sent || closing || stopping) {
                // What the client sent after its last request is read away for a moment, so
                // that the replies sent reach it rather than a reset.
                reader->close(connection, sent);
                return;
            }
            // The next request goes on here only when it is all here and well framed.
            if (!stream.holdsRequest(kAssetUploadPath, limits.smallBodyBytes)) break;
        }
        connection->pending = stream.takeUnread();
        reader->resume(connection);
    }

    void install() {
        using Req = const httplib::Request&;
        using Res = httplib::Response&;
        httplib::Server& s = *http;
        s.set_payload_max_length(static_cast<std::size_t>(payloadLimit()));
        // What the replies' Keep-Alive header tells; serveConnection keeps to the same figures.
        s.set_keep_alive_max_count(kRequestsPerConnection);
        s.set_keep_alive_timeout(settings.requestLimits.idleSeconds);
        s.set_pre_routing_handler([this](Req req, Res res) { return checkRequest(req, res); });
        s.set_expect_100_continue_handler([this](Req req, Res res) {
            // A body that would be refused is not asked for.
            return checkRequest(req, res) == httplib::Server::HandlerResponse::Handled ? res.status
                                                                                       : 100;
        });
        s.set_error_handler([](Req, Res res) {
            if (Exchange* exchange = tExchange) {
                // A limit the connection broke names the reply, whatever the HTTP layer made of it.
                int status = 0;
                switch (exchange->stream.fault()) {
                case ConnectionStream::Fault::HeadTooLarge: status = 431; break;
                case ConnectionStream::Fault::BodyTooLarge: status = 413; break;
                case ConnectionStream::Fault::TimedOut: status = 408; break;
                case ConnectionStream::Fault::None: break;
                }
                if (status != 0) {
                    res.status = status;
                    res.body.clear();
                }
                if (exchange->mustClose(res.status)) res.set_header("Connection", "close");
            }
            if (res.body.empty() && res.status >= 400) {
                sendError(res, res.status, statusText(res.status));
            }
        });
        s.set_post_routing_handler([](Req, Res res) {
            // A reply that closes its connection says so once, and offers no keeping alive.
            bool closes = false;
            for (auto [at, end] = res.headers.equal_range("Connection"); at != end; ++at) {
                closes |= at->second == "close";
            }
            if (!closes) return;
            res.headers.erase("Connection");
            res.headers.erase("Keep-Alive");
            res.set_header("Connection", "close");
        });
        s.set_logger([](Req, const httplib::Response& res) {
            if (tExchange) tExchange->status = res.status;
        });
        s.set_exception_handler([](Req req, Res res, std::exception_ptr error) {
            std::string what = "unknown";
            try {
                if (error) std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            Logger::Instance().Log(LogLevel::Fatal, "ContentServer::handle() -> {} {} : {}",
                                   req.method, req.path, what);
            sendError(res, 500, "internal error");
        });
        s.Post(route("/auth/login"), [this](Req req, Res res) { login(req, res); });
        s.Get(route("/auth/revoke"), [this](Req req, Res res) { revoke(req, res); });
        s.Get(route("/auth/ping"), [this](Req req, Res res) { ping(req, res); });
        s.Get(route("/auth/logout"), [this](Req req, Res res) { logout(req, res); });
        s.Get(route("/api/v1/version"), [this](Req req, Res res) { version(req, res); });
        s.Get(route("/api/v1/download"), [this](Req req, Res res) { downloadPage(req, res); });
        s.Get(route("/api/v1/app/project/list"),
              [this](Req req, Res res) { projectList(req, res); });
        s.Get(route("/api/v1/app/snapshot/([^/]+)"),
              [this](Req req, Res res) { snapshot(req, res); });
        s.Get(route("/files/asset/([^/]+)"), [this](Req req, Res res) { assetFile(req, res); });
        s.Post(route("/api/v1/app/project/upload"),
               [this](Req req, Res res) { projectUpload(req, res); });
        s.Post(route("/api/v1/app/project/finish"),
               [this](Req req, Res res) { finishSnapshot(req, res); });
        s.Post(route("/api/v1/app/asset/bridge"),
               [this](Req req, Res res) { assetBridge(req, res); });
        s.Post(route("/api/v1/app/asset/upload"),
               [this](Req req, Res res, const httplib::ContentReader& reader) {
                   assetUpload(req, res, reader);
               });
        AdminPage::Services services;
        services.signIn = [this](const std::string& email, const std::string& password,
                                 const httplib::Request& req) {
            return checkSignIn(email, password, req);
        };
        services.now = [this] { return now(); };
        services.contentsReleased = [this] { collectLater(); };
        page = std::make_unique<AdminPage>(store, settings, secure, std::move(services));
        page->install(s);
    }
};

ContentServer::ContentServer(ServerSettings settings)
    : mImpl(std::make_unique<Impl>(std::move(settings))) {}

ContentServer::~ContentServer() { stop(); }

namespace {

/// The file of a data folder that names the store whose contents it holds.
constexpr const char* kBindingFile = "store.id";

/// Binds a data folder and a store to each other, or refuses a pair that do not belong together:
/// the folder's "store.id" names the store's id and the folder's own, which the store keeps. A
/// server pointed at another store's folder would take every file there for one no record
/// names; one pointed at an empty folder would take every record for one whose file is gone.
/// The store and folder ids a data folder's "store.id" names (empty when it names none).
void readBinding(const fs::path& dir, std::string& markedStore, std::string& markedFolder) {
    std::string text;
    if (Studio::IntegrationUI::ReadWholeFile(dir / kBindingFile, text, false)) {
        std::istringstream lines(text);
        std::string key, value;
        while (lines >> key >> value) {
            if (key == "store") markedStore = value;
            if (key == "folder") markedFolder = value;
        }
    }
}

/// Before anything is made: a folder bound to a store is refused with a database that is not
/// that store (one without tables yet among them), so that a refused start leaves the database
/// as it was.
bool folderMayTake(Store& store, const fs::path& dir) {
    std::string markedStore, markedFolder;
    readBinding(dir, markedStore, markedFolder);
    if (markedStore.empty()) return true;
    std::optional<std::string> storeId = store.existingMetaValue("store");
    if (storeId == markedStore) return true;
    Logger::Instance().Log(LogLevel::Fatal,
                           "ContentServer::open() -> the data folder {} holds the contents of "
                           "another database, not of {} (its {} names another store)",
                           dir, store.describe(), dir / kBindingFile);
    return false;
}

bool bindDataFolder(Store& store, const fs::path& dir) {
    Logger& log = Logger::Instance();
    std::optional<std::string> storeId = store.metaValue("store");
    std::optional<std::string> folderId = store.metaValue("folder");
    if (!storeId) {
        log.Log(LogLevel::Fatal, "ContentServer::open() -> {} keeps no id of its own",
                store.describe());
        return false;
    }
    const fs::path file = dir / kBindingFile;
    std::string markedStore, markedFolder;
    readBinding(dir, markedStore, markedFolder);
    if (!markedStore.empty() && markedStore != *storeId) {
        log.Log(LogLevel::Fatal,
                "ContentServer::open() -> the data folder {} holds the contents of another "
                "database, not of {} (its {} names another store)",
                dir, store.describe(), file);
        return false;
    }
    if (!markedStore.empty() && folderId && markedFolder != *folderId) {
        log.Log(LogLevel::Fatal,
                "ContentServer::open() -> {} keeps its contents in another data folder than {}",
                store.describe(), dir);
        return false;
    }
    if (markedStore.empty()) {
        std::error_code ec;
        bool holdsFiles = fs::directory_iterator(dir / "assets", ec) != fs::directory_iterator();
        // An SQLite store lives in the folder itself: a folder of an earlier release (or one
        // whose store.id went) is its own. A shared database's folder must be named by it.
        if (store.shared() && (folderId || holdsFiles)) {
            log.Log(LogLevel::Fatal,
                    "ContentServer::open() -> the data folder {} is not the one of {}: {}", dir,
                    store.describe(),
                    folderId ? "the database keeps its contents in another folder"
                             : "it holds contents that no store names");
            return false;
        }
        markedFolder = folderId ? *folderId : NewRecordId();
        std::string error;
        if (!Studio::IntegrationUI::WriteFileAtomically(
                    file, "store " + *storeId + "\nfolder " + markedFolder + "\n", 0600, &error)) {
            log.Log(LogLevel::Fatal, "ContentServer::open() -> cannot write {} : {}", file, error);
            return false;
        }
    }
    if (!folderId && store.setMetaValue("folder", markedFolder) != Store::WriteResult::Done) {
        return false;
    }
    return true;
}

} // namespace

bool ContentServer::open(OpenMode mode) {
    Impl& d = *mImpl;
    const fs::path& dir = d.settings.dataDir;
    Logger& log = Logger::Instance();
    if (d.settings.maxUploadBytes == 0 || d.settings.maxUploadBytes > kMaxUploadLimit) {
        log.Log(LogLevel::Fatal,
                "ContentServer::open() -> the largest upload must be 1 to {} bytes, not {}",
                kMaxUploadLimit, d.settings.maxUploadBytes);
        return false;
    }
    std::error_code ec;
    if (dir.empty() || (!fs::create_directories(dir, ec) && ec)) {
        log.Log(LogLevel::Fatal, "ContentServer::open() -> cannot create the data folder {} : {}",
                dir, ec.message());
        return false;
    }
    // Password hashes and asset contents are for this server only.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (!Credentials::initialize()) return false;
    Credentials::limitConcurrentHashes(d.settings.concurrentHashes, d.settings.queuedSignIns);
    if (mode == OpenMode::Accounts) {
        // Beside a running server: the records only, and nothing is cleaned up.
        return d.store.open();
    }
    // One server owns a folder of its own database; servers that share a database share its
    // folder, and none of them removes what another one writes.
    const auto lockMode =
            d.store.shared() ? DataFolderLock::Mode::Shared : DataFolderLock::Mode::Exclusive;
    if (!d.lock.acquire(dir, lockMode)) return false;
    if (!folderMayTake(d.store, dir) || !d.store.open() || !bindDataFolder(d.store, dir) ||
        !d.files.open(dir)) {
        // Refused: the folder keeps no lock file this start made.
        d.lock.release();
        return false;
    }
    d.throttle.setInstance(d.files.instance(), [&d](const std::string& instance) {
        return d.files.instanceRuns(instance);
    });
    if (int repaired = d.store.repairTexts(); repaired > 0) {
        log.Log(LogLevel::Warning, "ContentServer::open() -> repaired {} texts that were not UTF-8",
                repaired);
    }
    // Only what is older than the clean-up goes: the time is taken before the records are read.
    d.openedAt = AssetFiles::now();
    const auto inUse = [&d](const std::string& name) { return d.fileInUse(name); };
    std::vector<std::string> ended;
    if (int removed = d.files.removeTemporaries(d.openedAt, &ended, inUse); removed > 0) {
        log.Log(LogLevel::Info, "ContentServer::open() -> removed {} unfinished uploads", removed);
    }
    for (const std::string& instance : ended) d.store.removePins(instance);
    if (int removed = d.files.removeUnreferenced(d.store.assetFileNames(), d.openedAt, inUse);
        removed > 0) {
        log.Log(LogLevel::Info, "ContentServer::open() -> removed {} unrecorded asset files",
                removed);
    }
    int missing = d.store.markMissingAssets(
            [&d](const AssetRecord& asset) { return d.files.holds(asset.fileName, asset.size); });
    if (missing > 0) {
        log.Log(LogLevel::Warning,
                "ContentServer::open() -> {} recorded contents have no file in {}: they are not "
                "offered again until uploaded again",
                missing, dir / "assets");
    }
    return true;
}

int ContentServer::bind() {
    Impl& d = *mImpl;
    Logger& log = Logger::Instance();
    bool tls = !d.settings.tlsCert.empty() || !d.settings.tlsKey.empty();
    if (tls) {
        if (d.settings.tlsCert.empty() || d.settings.tlsKey.empty()) {
            log.Log(LogLevel::Fatal,
                    "ContentServer::bind() -> HTTPS needs a certificate and a key");
            return -1;
        }
        auto server = std::make_unique<GuardedServer<httplib::SSLServer>>(
                d.settings.tlsCert.c_str(), d.settings.tlsKey.c_str());
        if (!server->is_valid()) {
            log.Log(LogLevel::Fatal, "ContentServer::bind() -> cannot load {} and {}",
                    d.settings.tlsCert, d.settings.tlsKey);
            return -1;
        }
        d.tlsContext = server->ssl_context();
        d.processor = [http = server.get()](httplib::Stream& stream, bool last, bool& closed,
                                            const std::function<void(httplib::Request&)>& setup) {
            return http->processRequest(stream, last, closed, setup);
        };
        d.http = std::move(server);
        d.secure = true;
    } else {
        if (!isLoopbackHost(d.settings.host)) {
            log.Log(LogLevel::Fatal,
                    "ContentServer::bind() -> plain HTTP is only served on a loopback address, {} "
                    "needs --tls-cert and --tls-key",
                    d.settings.host);
            return -1;
        }
        auto server = std::make_unique<GuardedServer<httplib::Server>>();
        d.processor = [http = server.get()](httplib::Stream& stream, bool last, bool& closed,
                                            const std::function<void(httplib::Request&)>& setup) {
            return http->processRequest(stream, last, closed, setup);
        };
        d.http = std::move(server);
    }
    d.install();
    const RequestLimits& limits = d.settings.requestLimits;
    HeadReader::Limits readerLimits;
    readerLimits.headBytes = limits.headBytes;
    readerLimits.headerLines = limits.headerLines;
    readerLimits.headTime = std::chrono::seconds(limits.headSeconds);
    readerLimits.idleTime = std::chrono::seconds(limits.idleSeconds);
    readerLimits.backlog = d.settings.connectionLimits.backlog;
    readerLimits.perAddress = d.settings.connectionLimits.perAddress;
    readerLimits.total = d.settings.connectionLimits.total;
    readerLimits.smallBodyBytes = limits.smallBodyBytes;
    readerLimits.uploadPath = kAssetUploadPath;
    readerLimits.replyGrace = std::chrono::seconds(limits.replyGraceSeconds);
    readerLimits.minReplyBytesPerSecond = limits.minReplyBytesPerSecond;
    d.reader = std::make_unique<HeadReader>(
            readerLimits, d.tlsContext, [&d](std::shared_ptr<Connection> connection) {
                WorkerPool& lane =
                        isLightRequest(d.table, connection->pending) ? *d.lightPool : *d.pool;
                lane.enqueue([&d, connection] { d.serveConnection(connection); });
            });
    // The HTTP layer binds the socket (its requests' replies need it to), with options of ours
    // in place of its own: no SO_REUSEPORT, which would let a second server take half of the
    // connections of a port this one listens on.
    int listener = -1;
    d.http->set_socket_options([&listener](int socket) {
        int one = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        listener = socket;
    });
    std::string host = d.settings.host == "localhost" ? "127.0.0.1" : d.settings.host;
    errno = 0;
    if (d.settings.port == 0) {
        d.port = d.http->bind_to_any_port(host);
    } else {
        d.port = d.http->bind_to_port(host, d.settings.port) ? d.settings.port : -1;
    }
    if (d.port < 0) {
        if (errno == EADDRINUSE) {
            log.Log(LogLevel::Fatal,
                    "ContentServer::bind() -> port {} on {} is in use: another program (perhaps "
                    "another server) listens there",
                    d.settings.port, host);
        } else {
            log.Log(LogLevel::Fatal, "ContentServer::bind() -> cannot listen on {}:{}", host,
                    d.settings.port);
        }
        d.reader.reset();
        return -1;
    }
    if (!d.reader->adopt(listener)) {
        ::close(listener);
        d.reader.reset();
        d.port = -1;
        return -1;
    }
    std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    d.lock.describe(fmt::format("{}://{}:{}{}", d.secure ? "https" : "http", shown, d.port, kBase));
    return d.port;
}

bool ContentServer::run() {
    Impl& d = *mImpl;
    if (!d.reader || d.port < 0) return false;
    d.pool = std::make_unique<WorkerPool>(d.settings.threads, kBulkNiceness);
    d.lightPool = std::make_unique<WorkerPool>(kLightThreads);
    d.maintenance = std::thread([&d] { d.maintain(); });
    bool served = d.reader->run();
    // The requests under way end, and their connections close as they hand them back.
    d.pool->shutdown();
    d.lightPool->shutdown();
    {
        std::lock_guard lock(d.maintenanceMutex);
        d.stopping = true;
    }
    d.maintenanceWake.notify_all();
    d.maintenance.join();
    return served;
}

void ContentServer::stop() {
    {
        std::lock_guard lock(mImpl->maintenanceMutex);
        mImpl->stopping = true;
    }
    mImpl->maintenanceWake.notify_all();
    if (mImpl->reader) mImpl->reader->stop();
}

ContentServer::Collection ContentServer::collect() { return mImpl->collect(); }

bool ContentServer::isRunning() const { return mImpl->reader && mImpl->reader->running(); }

ContentServer::AddAccountResult
ContentServer::addAccount(const std::string& email, std::string_view password, bool administrator) {
    if (!Credentials::isValidEmail(email) || !Credentials::isValidPassword(password)) {
        return AddAccountResult::Invalid;
    }
    std::string hash = Credentials::hashPassword(password);
    if (hash.empty()) return AddAccountResult::Failed;
    switch (mImpl->store.addAccount(email, hash, mImpl->now(), administrator)) {
    case Store::AddResult::Added: return AddAccountResult::Added;
    case Store::AddResult::Exists: return AddAccountResult::Exists;
    case Store::AddResult::DiskFull:
    case Store::AddResult::Failed: break;
    }
    return AddAccountResult::Failed;
}

Store& ContentServer::store() { return mImpl->store; }

int ContentServer::openConnections() const {
    return mImpl->reader ? mImpl->reader->openConnections() : 0;
}

std::uint64_t ContentServer::acceptedConnections() const {
    return mImpl->reader ? mImpl->reader->acceptedConnections() : 0;
}

bool ContentServer::isLoopbackHost(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

} // namespace Tarn::Server
