#pragma once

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

/// How many failed sign-ins lock an account or an address, and for how long.
struct LoginLimits {
    int accountFailures = 5;  ///< failures of one account within the window
    int addressFailures = 20; ///< failures from one address within the window
    std::int64_t windowSeconds = 900;
    std::int64_t lockSeconds = 900;
};

/// Everything a content server is started with.
struct ServerSettings {
    std::filesystem::path dataDir;  ///< database, asset files and temporaries
    std::string host = "127.0.0.1"; ///< plain HTTP is only served on a loopback address
    int port = 0;                   ///< 0 picks a free port
    std::filesystem::path tlsCert;  ///< PEM certificate chain; with tlsKey, serves HTTPS
    std::filesystem::path tlsKey;
    VersionNumber latest = kProgramVersion;
    VersionNumber minimum = kProgramVersion;
    std::uint64_t maxUploadBytes = std::uint64_t(1) << 30; ///< largest request body
    std::int64_t sessionSeconds = 7 * 24 * 3600; ///< a session ends this long after its last use
    int threads = 32;                            ///< request threads (one per open connection)
    LoginLimits loginLimits;
    /// Seconds since the epoch; the system clock when empty (tests put their own clock here).
    std::function<std::int64_t()> clock;
};

} // namespace Tarn::Server
