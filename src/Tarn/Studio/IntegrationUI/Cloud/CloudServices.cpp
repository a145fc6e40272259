/*
 * Supplies the default surroundings of the content-server client and the key that protects its
 * stored session. Defaults() fills a CloudServices set with small functions, and
 * GetCloudServices() keeps one such set for the process. The preferred address and the session
 * text live in function-local statics behind the Get/Set pairs, so a Set is seen by the next call
 * of the matching default. The key path runs from UserConfigFolder() to LoadOrCreateSessionKey(),
 * which reads the key file through ReadKeyFile() or creates it; an empty result means failure at
 * each of these stages.
 */
#include "Tarn/Studio/IntegrationUI/Cloud/CloudServices.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Core/OpenWithShell.h"
#include "Tarn/Studio/IntegrationUI/Cloud/StringCipher.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarn::Studio::IntegrationUI {

namespace {

std::string& PreferredAddress() {
    static std::string address;
    return address;
}

std::string& ProcessStoredSession() {
    static std::string text;
    return text;
}

const char* NotificationKindName(NotificationKind kind) {
    switch (kind) {
    case NotificationKind::Info: return "info";
    case NotificationKind::Success: return "success";
    case NotificationKind::Warning: return "warning";
    case NotificationKind::Error: return "error";
    }
    return "info";
}

std::string EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The checks are made on the open descriptor, so they hold for the very file that is read, even if
// its name is pointed elsewhere meanwhile. The owner must be the effective user and no group or
// other bit may be set: 0600 passes, 0640 fails because 0640 & 077 is 040. The caller closes fd.
std::string ReadKeyFile(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0) {
        return {};
    }
    char text[33] = {};
    // At most 32 bytes are asked for, so a trailing newline does not matter, while a shorter file
    // is refused.
    ssize_t count = read(fd, text, 32);
    if (count != 32) return {};
    std::string key(16, '\0');
    for (int i = 0; i < 16; ++i) {
        int high = HexValue(text[2 * i]);
        int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return {};
        // The digits "4f" give 4 * 16 + 15 = 79.
        key[i] = static_cast<char>(high * 16 + low);
    }
    OPENSSL_cleanse(text, sizeof text);
    return key;
}

} // namespace

CloudServices CloudServices::Defaults() {
    CloudServices services;
    // Both sources are read at each call, so a preferred address set after start-up takes effect;
    // staffDomain below is read once.
    services.serverAddress = [] {
        std::string address = EnvironmentText("TESSARY_SERVER");
        return address.empty() ? GetPreferredServerAddress() : address;
    };
    services.readStoredSession = [] { return GetProcessStoredSession(); };
    services.writeStoredSession = [](const std::string& text) { SetProcessStoredSession(text); };
    services.notify = [](NotificationKind kind, const std::string& title, const std::string& text) {
        Logger::Instance().Log(LogLevel::Info, "Notification ({}) -> {} : {}",
                               NotificationKindName(kind), title, text);
    };
    services.sessionKey = [] { return LoadOrCreateSessionKey(UserConfigFolder()); };
    services.monotonicNanoseconds = [] {
        return static_cast<std::int64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
    };
    services.openInBrowser = [](const std::string& address) { return OpenWithShell(address); };
    services.requestQuit = [] {
        Logger::Instance().Log(LogLevel::Info,
                               "CloudServices::requestQuit() -> the editor is asked to end");
    };
    // Does nothing, yet is set so that callers may call it unchecked: an empty std::function
    // throws when called.
    services.setScreenLayoutMode = [](int) {};
    services.currentProject = [] { return std::optional<TransferProject>(); };
    services.staffDomain = EnvironmentText("TESSARY_STAFF_DOMAIN");
    return services;
}

CloudServices& GetCloudServices() {
    static CloudServices services = CloudServices::Defaults();
    return services;
}

void SetPreferredServerAddress(std::string address) { PreferredAddress() = std::move(address); }

std::string GetPreferredServerAddress() { return PreferredAddress(); }

std::string GetProcessStoredSession() { return ProcessStoredSession(); }

void SetProcessStoredSession(const std::string& text) { ProcessStoredSession() = text; }

std::filesystem::path UserConfigFolder() {
    std::string config = EnvironmentText("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored and HOME is used instead.
    if (!config.empty() && config.front() == '/') return std::filesystem::path(config) / "tessary";
    std::string home = EnvironmentText("HOME");
    if (home.empty()) return {};
    return std::filesystem::path(home) / ".config" / "tessary";
}

std::string LoadOrCreateSessionKey(const std::filesystem::path& folder) {
    Logger& log = Logger::Instance();
    if (folder.empty()) {
        log.Log(LogLevel::Warning, "LoadOrCreateSessionKey() -> no configuration folder");
        return {};
    }
    std::error_code error;
    // Makes the parents only, with default permissions; the folder itself is left to mkdir so that
    // it gets 0700. The error is not looked at, because mkdir then fails too and that is logged.
    std::filesystem::create_directories(folder.parent_path(), error);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        log.Log(LogLevel::Warning, "LoadOrCreateSessionKey() -> cannot create {}", folder);
        return {};
    }
    std::filesystem::path file = folder / "session.key";
    int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        std::string key = ReadKeyFile(fd);
        close(fd);
        if (key.empty())
            log.Log(LogLevel::Warning, "LoadOrCreateSessionKey() -> refused key file {}", file);
        return key;
    }
    // Only a missing file leads on to creation. A symbolic link fails to open under O_NOFOLLOW
    // with another error and ends here.
    if (errno != ENOENT) {
        log.Log(LogLevel::Warning, "LoadOrCreateSessionKey() -> cannot open {}", file);
        return {};
    }
    std::string key = StringCipher::RandomBytes(16);
    if (key.size() != 16) return {};
    // O_EXCL makes this fail when the file has appeared since the first open, so an existing key
    // is not overwritten.
    fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        // Another editor made it a moment ago: use that one.
        fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        std::string made = fd >= 0 ? ReadKeyFile(fd) : std::string();
        if (fd >= 0) close(fd);
        if (made.empty())
            log.Log(LogLevel::Warning, "LoadOrCreateSessionKey() -> refused key file {}", file);
        return made;
    }
    if (fd < 0) {
        log.Log(LogLevel::Warning, "LoadOrCreateSessionKey() -> cannot create {}", file);
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    char text[32];
    for (int i = 0; i < 16; ++i) {
        // Unsigned, so that the shift cannot give a negative index: 0xa7 becomes 'a' and '7'.
        auto byte = static_cast<unsigned char>(key[i]);
        text[2 * i] = kHex[byte >> 4];
        text[2 * i + 1] = kHex[byte & 15];
    }
    bool written = write(fd, text, sizeof text) == static_cast<ssize_t>(sizeof text);
    OPENSSL_cleanse(text, sizeof text);
    // fsync stands first in the condition so that it runs whatever write returned. The key is
    // handed out only after both succeed.
    written = (fsync(fd) == 0) && written;
    close(fd);
    if (!written) {
        // A short file left behind would be refused by ReadKeyFile() on later starts, and no new
        // key would be made.
        unlink(file.c_str());
        log.Log(LogLevel::Warning, "LoadOrCreateSessionKey() -> cannot write {}", file);
        return {};
    }
    return key;
}

} // namespace Tarn::Studio::IntegrationUI
