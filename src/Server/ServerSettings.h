#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace Tarn::Server {

/// A released version: ordered by major, then minor, then patch, then fix.
struct VersionNumber {
    int major = 0;
    int minor = 0;
    int patch = 0;
    int fix = 0;
    friend auto operator<=>(const VersionNumber&, const VersionNumber&) = default;
};

/// The version of this release of the editor and its server; the version endpoint's default.
inline constexpr VersionNumber kProgramVersion{1, 6, 4, 4};

/// How failed sign-ins slow further tries (LoginThrottle): an account, or a client address other
/// than a loopback one, may fail a free number of times; each failure after that makes its next
/// try wait, from firstDelaySeconds doubling up to maxDelaySeconds. Failures are forgotten
/// forgetSeconds after the last one.
struct LoginLimits {
    int accountFreeFailures = 3;
    int addressFreeFailures = 20;
    std::int64_t firstDelaySeconds = 1;
    std::int64_t maxDelaySeconds = 60;
    std::int64_t forgetSeconds = 900;
};

/// The largest upload: sizes travel as 32-bit numbers (the editor's download list, its bridge
/// offers and snapshot lists), so no file may reach 4 GiB.
inline constexpr std::uint64_t kMaxUploadLimit = 0xFFFFFFFFull;

/// How many connections the server takes at once (HeadReader).
struct ConnectionLimits {
    int backlog = 1024;  ///< connections the system queues until the server takes them
    int perAddress = 64; ///< open at once from one client address (the local one is not capped)
    int total = 16384;   ///< open at once in all (at most what the process may open)
};

/// How long the pages of the lists are. Every page fits within the editor's 4 MiB reply limit
/// whatever the texts in it: a snapshot of the project list takes at most about 28 KiB of JSON
/// (a 4 KiB description, each byte escaped at worst), a file of a snapshot about 1.2 KiB.
struct PageSizes {
    std::size_t projectSnapshots = 100; ///< snapshots per page of the project list
    std::size_t snapshotFiles = 2000;   ///< files per page of a snapshot's file list
};

/// What one request may send and how long it may take (HeadReader, ConnectionStream).
struct RequestLimits {
    std::size_t headBytes = 32 * 1024;      ///< request line and headers together
    int headerLines = 100;                  ///< header lines of one request
    std::size_t smallBodyBytes = 16 * 1024; ///< the body of every request but the asset upload
    std::int64_t headSeconds = 10;      ///< from a request's first byte to the end of its headers
    std::int64_t bodyGraceSeconds = 10; ///< a body's time before the minimum rate counts
    std::uint64_t minBodyBytesPerSecond = 64 * 1024; ///< average rate a body must keep after that
    std::int64_t idleSeconds = 5;       ///< a kept-alive connection waiting for its next request
    std::int64_t writeSeconds = 30;     ///< a reply's client not reading at all
    std::int64_t replyGraceSeconds = 5; ///< a download's time before the minimum rate counts
    std::uint64_t minReplyBytesPerSecond = 16 * 1024; ///< average rate a download must keep
};

/// Everything a content server is started with.
struct ServerSettings {
    std::filesystem::path dataDir; ///< database (SQLite), asset files and temporaries
    /// The records: empty for the SQLite file "tessary.db" of the data folder, or a PostgreSQL
    /// connection string ("postgresql://user@host/database") that several servers share, each
    /// with the same data folder (one folder on a file system they all reach).
    std::string database;
    int databaseConnections = 16;   ///< PostgreSQL connections of one server at most
    std::string host = "127.0.0.1"; ///< plain HTTP is only served on a loopback address
    int port = 0;                   ///< 0 picks a free port
    std::filesystem::path tlsCert;  ///< PEM certificate chain; with tlsKey, serves HTTPS
    std::filesystem::path tlsKey;
    VersionNumber latest = kProgramVersion;
    VersionNumber minimum = kProgramVersion;
    std::uint64_t maxUploadBytes = std::uint64_t(1) << 30; ///< at most kMaxUploadLimit
    std::int64_t sessionSeconds = 7 * 24 * 3600; ///< a session ends this long after its last use
    int threads = 256;                           ///< most requests served at once (a thread each)
    int concurrentHashes = 4;                    ///< password hashes computed at once (64 MiB each)
    int queuedSignIns = 32; ///< sign-ins waiting for a hash; more are answered 503 at once
    /// Accounts whose e-mail ends in "@" and this domain may use the accounts page; empty turns
    /// the page off.
    std::string staffDomain;
    std::int64_t pageSessionSeconds = 3600; ///< a page session ends this long after its last use
    /// Stored contents that no snapshot refers to are collected once unused this long (an
    /// upload attaching one, a bridge offering one, uses it).
    std::int64_t contentGraceSeconds = 3600;
    std::int64_t collectSeconds = 3600; ///< how often contents are collected
    /// An upload that wrote no file for this long is abandoned: another account may then start
    /// a snapshot of the project, which ends it.
    std::int64_t uploadIdleSeconds = 1800;
    LoginLimits loginLimits;
    RequestLimits requestLimits;
    ConnectionLimits connectionLimits;
    PageSizes pageSizes;
    /// Seconds since the epoch; the system clock when empty (tests put their own clock here).
    std::function<std::int64_t()> clock;
};

} // namespace Tarn::Server
