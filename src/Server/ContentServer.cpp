#include "Server/ContentServer.h"

#include "Server/AssetFiles.h"
#include "Server/Credentials.h"
#include "Server/LoginThrottle.h"
#include "Server/Store.h"
#include "Server/UploadPath.h"

#include "Tarn/Core/Logger.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <limits>
#include <map>
#include <regex>

namespace Tarn::Server {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kBase = "/tessary-server";
constexpr const char* kCookieName = "tessary_session";
constexpr std::size_t kMaxTextPart = 4096; // a text part of a multipart upload
constexpr std::size_t kMaxNameBytes = 256; // a project name
constexpr std::size_t kMaxEmailBytes = 254;

std::string route(const char* path) { return std::string(kBase) + path; }

/// The endpoints and the one method each answers; the others get 405.
struct Endpoint {
    const char* method;
    std::regex pattern;
};

std::vector<Endpoint> endpoints() {
    const char* table[][2] = {
            {"POST", "/auth/login"},
            {"GET", "/auth/revoke"},
            {"GET", "/auth/ping"},
            {"GET", "/auth/logout"},
            {"GET", "/api/v1/version"},
            {"GET", "/api/v1/download"},
            {"GET", "/api/v1/app/project/list"},
            {"GET", "/api/v1/app/snapshot/([^/]+)"},
            {"GET", "/files/asset/([^/]+)"},
            {"POST", "/api/v1/app/project/upload"},
            {"POST", "/api/v1/app/asset/bridge"},
            {"POST", "/api/v1/app/asset/upload"},
    };
    std::vector<Endpoint> list;
    for (auto& [method, path] : table) list.push_back({method, std::regex(route(path))});
    return list;
}

void sendJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void sendError(httplib::Response& res, int status, const std::string& message) {
    sendJson(res, status, json{{"error", message}});
}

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
    case 413: return "request too large";
    case 414: return "address too long";
    case 416: return "range not satisfiable";
    case 431: return "headers too large";
    default: return status >= 500 ? "server error" : "request refused";
    }
}

bool isPrintable(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    return true;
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

bool isToken(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

/// The session token of the request's Cookie headers, or empty.
std::string sessionToken(const httplib::Request& req) {
    auto range = req.headers.equal_range("Cookie");
    for (auto it = range.first; it != range.second; ++it) {
        std::string_view header = it->second;
        while (!header.empty()) {
            std::size_t end = header.find(';');
            std::string_view pair = header.substr(0, end);
            header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
            while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
            std::size_t equals = pair.find('=');
            if (equals == std::string_view::npos || pair.substr(0, equals) != kCookieName) continue;
            std::string_view value = pair.substr(equals + 1);
            if (isToken(value)) return std::string(value);
        }
    }
    return {};
}

std::int64_t systemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
}

} // namespace

struct ContentServer::Impl {
    ServerSettings settings;
    Store store;
    AssetFiles files;
    LoginThrottle throttle;
    std::unique_ptr<httplib::Server> http;
    std::vector<Endpoint> table = endpoints();
    bool secure = false;
    int port = -1;

    explicit Impl(ServerSettings s) : settings(std::move(s)), throttle(settings.loginLimits) {}

    std::int64_t now() const { return settings.clock ? settings.clock() : systemSeconds(); }

    // --- sessions -------------------------------------------------------------------------------

    /// The account of the request's session, which is extended; else a 401 reply and nothing.
    std::optional<Account> authenticate(const httplib::Request& req, httplib::Response& res) {
        std::string token = sessionToken(req);
        std::optional<Account> account;
        if (!token.empty()) {
            std::int64_t t = now();
            account =
                    store.useSession(Credentials::hashToken(token), t, t + settings.sessionSeconds);
        }
        if (!account) sendError(res, 401, "not signed in or session expired");
        return account;
    }

    std::string cookie(const std::string& value, std::int64_t maxAge) const {
        std::string text = std::string(kCookieName) + "=" + value + "; Path=" + kBase +
                           "; Max-Age=" + std::to_string(maxAge) + "; HttpOnly; SameSite=Strict";
        if (secure) text += "; Secure";
        return text;
    }

    /// Starts a session of the account and replies with its e-mail and cookie.
    void startSession(httplib::Response& res, const Account& account) {
        std::string token = Credentials::newToken();
        std::int64_t t = now();
        if (!store.addSession(Credentials::hashToken(token), account.id, t,
                              t + settings.sessionSeconds)) {
            sendError(res, 500, "cannot start a session");
            return;
        }
        res.set_header("Set-Cookie", cookie(token, settings.sessionSeconds));
        res.set_header("Cache-Control", "no-store");
        sendJson(res, 200, json{{"email", account.email}});
    }

    void login(const httplib::Request& req, httplib::Response& res) {
        if (!req.has_param("email") || !req.has_param("password")) {
            sendError(res, 400, "e-mail and password are required");
            return;
        }
        std::string email = req.get_param_value("email");
        std::string password = req.get_param_value("password");
        std::int64_t t = now();
        if (!throttle.allowed(email, req.remote_addr, t)) {
            res.set_header("Retry-After", std::to_string(settings.loginLimits.lockSeconds));
            sendError(res, 429, "too many failed sign-ins, try again later");
            return;
        }
        std::optional<Account> account;
        if (!email.empty() && email.size() <= kMaxEmailBytes) account = store.findAccount(email);
        bool valid = false;
        if (account) {
            valid = Credentials::verifyPassword(account->passwordHash, password);
        } else {
            Credentials::verifyNothing(password);
        }
        if (!valid) {
            throttle.recordFailure(email, req.remote_addr, t);
            Logger::Instance().Log(LogLevel::Warning,
                                   "ContentServer::login() -> failed sign-in from {}",
                                   req.remote_addr);
            sendError(res, 401, "wrong e-mail or password");
            return;
        }
        throttle.recordSuccess(email, t);
        startSession(res, *account);
    }

    void revoke(const httplib::Request& req, httplib::Response& res) {
        auto account = authenticate(req, res);
        if (!account) return;
        store.removeSession(Credentials::hashToken(sessionToken(req)));
        startSession(res, *account);
    }

    void ping(const httplib::Request& req, httplib::Response& res) {
        if (auto account = authenticate(req, res))
            sendJson(res, 200, json{{"email", account->email}});
    }

    void logout(const httplib::Request& req, httplib::Response& res) {
        if (!authenticate(req, res)) return;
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

    void projectList(const httplib::Request& req, httplib::Response& res) {
        auto account = authenticate(req, res);
        if (!account) return;
        json list = json::array();
        for (const ProjectRecord& project : store.listProjects(account->id)) {
            json snapshots = json::array();
            for (const SnapshotRecord& snapshot : project.snapshots) {
                snapshots.push_back({{"id", snapshot.id},
                                     {"description", snapshot.description},
                                     {"user_entity", {{"email", snapshot.authorEmail}}}});
            }
            list.push_back(
                    {{"id", project.id}, {"name", project.name}, {"snapshot_entities", snapshots}});
        }
        sendJson(res, 200, list);
    }

    void snapshot(const httplib::Request& req, httplib::Response& res) {
        auto account = authenticate(req, res);
        if (!account) return;
        auto snapshot = store.findSnapshot(account->id, req.matches[1].str());
        if (!snapshot) {
            sendError(res, 404, "no such snapshot");
            return;
        }
        json body = {{"id", snapshot->id},
                     {"description", snapshot->description},
                     {"project", {{"id", snapshot->projectId}}},
                     {"user_entity", {{"email", snapshot->authorEmail}}}};
        if (req.get_param_value("assets") == "true") {
            json files = json::array();
            for (const SnapshotEntry& entry : store.snapshotFiles(snapshot->id)) {
                files.push_back({{"path", entry.path},
                                 {"asset", entry.assetId},
                                 {"asset_entity",
                                  {{"id", entry.assetId},
                                   {"checksum", entry.checksum},
                                   {"size", entry.size}}}});
            }
            body["asset_snapshot_entities"] = std::move(files);
        }
        sendJson(res, 200, body);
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
        auto shared = std::make_shared<int>(fd);
        res.set_content_provider(
                static_cast<std::size_t>(asset->size), "application/octet-stream",
                [shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    char buffer[65536];
                    std::size_t count = std::min(length, sizeof buffer);
                    ssize_t got = ::pread(*shared, buffer, count, static_cast<off_t>(offset));
                    if (got <= 0) return false;
                    return sink.write(buffer, static_cast<std::size_t>(got));
                },
                [shared](bool) { ::close(*shared); });
    }

    void projectUpload(const httplib::Request& req, httplib::Response& res) {
        auto account = authenticate(req, res);
        if (!account) return;
        std::string name = req.get_param_value("name");
        std::string description = req.get_param_value("description");
        std::string parent = req.get_param_value("parent");
        if (!req.has_param("name") || name.empty() || name.size() > kMaxNameBytes ||
            !isPrintable(name) || description.size() > kMaxTextPart ||
            description.find('\0') != std::string::npos || parent.size() > 64) {
            sendError(res, 400, "a project needs a name of 1 to 256 printable bytes");
            return;
        }
        std::string projectId, snapshotId;
        switch (store.addSnapshot(account->id, name, description, parent, now(), projectId,
                                  snapshotId)) {
        case Store::SnapshotResult::Created:
            sendJson(res, 200,
                     json{{"project", {{"id", projectId}, {"name", name}}},
                          {"snapshot", {{"id", snapshotId}, {"description", description}}}});
            break;
        case Store::SnapshotResult::UnknownParent:
            sendError(res, 404, "no such parent snapshot");
            break;
        case Store::SnapshotResult::Failed: sendError(res, 500, "cannot record the project"); break;
        }
    }

    /// The snapshot and path of a transfer request, checked; else an error reply and false.
    bool checkTarget(const Account& account, const std::string& snapshotId, const std::string& path,
                     httplib::Response& res) {
        if (!IsValidUploadPath(path)) {
            sendError(res, 400, "a path must be relative and '/'-separated, without '..'");
            return false;
        }
        if (!store.findSnapshot(account.id, snapshotId)) {
            sendError(res, 404, "no such snapshot");
            return false;
        }
        return true;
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
        std::string snapshotId = req.get_param_value("snapshot");
        std::string path = req.get_param_value("path");
        if (!checkTarget(*account, snapshotId, path, res)) return;
        // Only the account's own content is offered, and only when the fingerprint names one
        // content: otherwise the client sends the bytes.
        std::vector<AssetRecord> held = store.findAssets(account->id, checksum, size);
        if (held.size() == 1) {
            if (!store.attachEntry(snapshotId, path, held.front())) {
                sendError(res, 500, "cannot record the file");
                return;
            }
            sendJson(res, 200, json{{"asset", held.front().id}});
            return;
        }
        if (!store.announceEntry(snapshotId, path, checksum, size)) {
            sendError(res, 500, "cannot record the file");
            return;
        }
        sendError(res, 404, "content not held, upload it");
    }

    void assetUpload(const httplib::Request& req, httplib::Response& res,
                     const httplib::ContentReader& reader) {
        // A request refused before its body is read still has its body drained (no larger than
        // the pre-routing check allows), so that the bytes are never taken for a next request.
        auto drain = [&reader, &req] {
            auto discard = [](const char*, std::size_t) { return true; };
            if (req.is_multipart_form_data()) {
                reader([](const httplib::MultipartFormData&) { return true; }, discard);
            } else {
                reader(discard);
            }
        };
        auto account = authenticate(req, res);
        if (!account) {
            drain();
            return;
        }
        if (!req.is_multipart_form_data()) {
            drain();
            sendError(res, 400, "a multipart body is expected");
            return;
        }
        std::string current;
        std::map<std::string, std::string> texts;
        std::unique_ptr<AssetWriter> writer;
        bool tooLarge = false;
        bool received = reader(
                [&](const httplib::MultipartFormData& part) {
                    current = part.name;
                    if (current != "file") return true;
                    if (writer) return false; // one file per upload
                    writer = files.begin();
                    return writer != nullptr;
                },
                [&](const char* data, std::size_t length) {
                    if (current == "file") {
                        if (writer->size() + length > settings.maxUploadBytes) {
                            tooLarge = true;
                            return false;
                        }
                        return writer->write(data, length);
                    }
                    std::string& text = texts[current];
                    if (text.size() + length > kMaxTextPart) return false;
                    text.append(data, length);
                    return true;
                });
        if (!received) {
            res.set_header("Connection", "close");
            if (tooLarge) {
                sendError(res, 413, "the file is larger than this server accepts");
            } else {
                sendError(res, 400, "incomplete or malformed upload");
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
            sendError(res, 500, "cannot store the file");
            return;
        }
        // A file announced by the bridge must arrive with the checksum and size announced.
        auto entry = store.findEntry(snapshotId, path);
        if (entry && entry->assetId.empty() &&
            (entry->checksum != writer->checksum() ||
             static_cast<std::uint32_t>(entry->size) !=
                     static_cast<std::uint32_t>(writer->size()))) {
            sendError(res, 400, "checksum or size does not match the announced file");
            return;
        }
        auto fileName = files.commit(*writer);
        std::optional<AssetRecord> asset;
        if (fileName) {
            asset = store.addAsset(account->id, writer->checksum(), writer->size(),
                                   writer->contentHash(), *fileName, now());
        }
        if (!asset || !store.attachEntry(snapshotId, path, *asset)) {
            sendError(res, 500, "cannot store the file");
            return;
        }
        sendJson(res, 200,
                 json{{"asset", asset->id}, {"checksum", asset->checksum}, {"size", asset->size}});
    }

    // --- wiring ---------------------------------------------------------------------------------

    /// The largest body: the largest file and room for the multipart framing around it.
    std::uint64_t payloadLimit() const { return settings.maxUploadBytes + 64 * 1024; }

    /// Refuses before any body is read: a body larger than the server takes (413), and a known
    /// path asked with another method (405).
    httplib::Server::HandlerResponse checkRequest(const httplib::Request& req,
                                                  httplib::Response& res) {
        std::uint64_t length = 0;
        std::string announced = req.get_header_value("Content-Length");
        auto [end, error] =
                std::from_chars(announced.data(), announced.data() + announced.size(), length);
        if (error == std::errc() && length > payloadLimit()) {
            res.set_header("Connection", "close");
            sendError(res, 413, "the request is larger than this server accepts");
            return httplib::Server::HandlerResponse::Handled;
        }
        std::string method = req.method == "HEAD" ? "GET" : req.method;
        for (const Endpoint& endpoint : table) {
            if (!std::regex_match(req.path, endpoint.pattern)) continue;
            if (method == endpoint.method) return httplib::Server::HandlerResponse::Unhandled;
            res.set_header("Allow", endpoint.method);
            res.set_header("Connection", "close");
            sendError(res, 405, "method not allowed");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    }

    void install() {
        using Req = const httplib::Request&;
        using Res = httplib::Response&;
        httplib::Server& s = *http;
        s.new_task_queue = [n = settings.threads] { return new httplib::ThreadPool(n); };
        s.set_payload_max_length(static_cast<std::size_t>(payloadLimit()));
        s.set_keep_alive_max_count(1000);
        s.set_read_timeout(10);
        s.set_write_timeout(30);
        s.set_pre_routing_handler([this](Req req, Res res) { return checkRequest(req, res); });
        s.set_error_handler([](Req, Res res) {
            if (res.body.empty() && res.status >= 400) {
                sendError(res, res.status, statusText(res.status));
            }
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
        s.Post(route("/api/v1/app/asset/bridge"),
               [this](Req req, Res res) { assetBridge(req, res); });
        s.Post(route("/api/v1/app/asset/upload"),
               [this](Req req, Res res, const httplib::ContentReader& reader) {
                   assetUpload(req, res, reader);
               });
    }
};

ContentServer::ContentServer(ServerSettings settings)
    : mImpl(std::make_unique<Impl>(std::move(settings))) {}

ContentServer::~ContentServer() { stop(); }

bool ContentServer::open() {
    const fs::path& dir = mImpl->settings.dataDir;
    std::error_code ec;
    if (dir.empty() || (!fs::create_directories(dir, ec) && ec)) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "ContentServer::open() -> cannot create the data folder {} : {}",
                               dir, ec.message());
        return false;
    }
    // Password hashes and asset contents are for this server only.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (!Credentials::initialize() || !mImpl->store.open(dir / "tessary.db") ||
        !mImpl->files.open(dir)) {
        return false;
    }
    int removed = mImpl->files.removeUnreferenced(mImpl->store.assetFileNames());
    if (removed > 0) {
        Logger::Instance().Log(LogLevel::Info,
                               "ContentServer::open() -> removed {} unrecorded asset files",
                               removed);
    }
    return true;
}

int ContentServer::bind() {
    Impl& d = *mImpl;
    bool tls = !d.settings.tlsCert.empty() || !d.settings.tlsKey.empty();
    if (tls) {
        if (d.settings.tlsCert.empty() || d.settings.tlsKey.empty()) {
            Logger::Instance().Log(LogLevel::Fatal,
                                   "ContentServer::bind() -> HTTPS needs a certificate and a key");
            return -1;
        }
        d.http = std::make_unique<httplib::SSLServer>(d.settings.tlsCert.c_str(),
                                                      d.settings.tlsKey.c_str());
        if (!d.http->is_valid()) {
            Logger::Instance().Log(LogLevel::Fatal,
                                   "ContentServer::bind() -> cannot load {} and {}",
                                   d.settings.tlsCert, d.settings.tlsKey);
            d.http.reset();
            return -1;
        }
        d.secure = true;
    } else {
        if (!isLoopbackHost(d.settings.host)) {
            Logger::Instance().Log(LogLevel::Fatal,
                                   "ContentServer::bind() -> plain HTTP is only served on a "
                                   "loopback address, {} needs --tls-cert and --tls-key",
                                   d.settings.host);
            return -1;
        }
        d.http = std::make_unique<httplib::Server>();
    }
    d.install();
    std::string host = d.settings.host == "localhost" ? "127.0.0.1" : d.settings.host;
    if (d.settings.port == 0) {
        d.port = d.http->bind_to_any_port(host);
    } else {
        d.port = d.http->bind_to_port(host, d.settings.port) ? d.settings.port : -1;
    }
    if (d.port < 0) {
        Logger::Instance().Log(LogLevel::Fatal, "ContentServer::bind() -> cannot listen on {}:{}",
                               host, d.settings.port);
    }
    return d.port;
}

bool ContentServer::run() {
    if (!mImpl->http || mImpl->port < 0) return false;
    return mImpl->http->listen_after_bind();
}

void ContentServer::stop() {
    if (mImpl->http) mImpl->http->stop();
}

bool ContentServer::isRunning() const { return mImpl->http && mImpl->http->is_running(); }

ContentServer::AddAccountResult ContentServer::addAccount(const std::string& email,
                                                          std::string_view password) {
    if (email.empty() || email.size() > kMaxEmailBytes || email.find('@') == std::string::npos ||
        !isPrintable(email) || password.size() < 8 || password.size() > 1024) {
        return AddAccountResult::Invalid;
    }
    std::string hash = Credentials::hashPassword(password);
    if (hash.empty()) return AddAccountResult::Failed;
    switch (mImpl->store.addAccount(email, hash, mImpl->now())) {
    case Store::AddResult::Added: return AddAccountResult::Added;
    case Store::AddResult::Exists: return AddAccountResult::Exists;
    case Store::AddResult::Failed: break;
    }
    return AddAccountResult::Failed;
}

Store& ContentServer::store() { return mImpl->store; }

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
