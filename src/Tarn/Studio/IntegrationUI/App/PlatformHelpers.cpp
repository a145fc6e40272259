/*
 * Answers questions about the Linux system the program runs on: where it is installed, which
 * folders belong to the user, which hardware address the machine has and which locale is wanted.
 * The answers come from /proc, /sys and environment variables, and are looked up again at each
 * call. Failures give a fallback value or an empty result, and the file system queries take an
 * error code for this. Folder results end with '/', so callers can append a name directly.
 */
#include "Tarn/Studio/IntegrationUI/App/PlatformHelpers.h"

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <random>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Tarn/Core/Logger.h"

namespace Tarn::Studio::IntegrationUI {

std::string GetExecutablePath() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    std::string folder = exe.parent_path().string();
    // "/opt/app/tool" gives "/opt/app/", while a program directly in the root already has "/" and
    // gets no second slash.
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string GetExecutableFile() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

namespace {

// An empty folder becomes "/", the root, not an empty text.
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string EnvironmentFolder(const char* name) {
    const char* value = std::getenv(name);
    // A relative value counts as unset, since its meaning would change with the working folder.
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

} // namespace

std::string GetDocumentsPath() {
    if (std::string documents = EnvironmentFolder("XDG_DOCUMENTS_DIR"); !documents.empty()) {
        return WithSlash(documents);
    }
    const std::string home = EnvironmentFolder("HOME");
    if (home.empty()) return "/";
    if (IsDirectory(home + "/Documents")) return home + "/Documents/";
    return WithSlash(home);
}

std::string GetApplicationDataPath() {
    if (std::string data = EnvironmentFolder("XDG_DATA_HOME"); !data.empty()) {
        return WithSlash(data) + "tessary/";
    }
    const std::string home = EnvironmentFolder("HOME");
    return home.empty() ? std::string("/") : WithSlash(home) + ".local/share/tessary/";
}

std::string GetTemporaryPath() {
    if (std::string folder = EnvironmentFolder("TMPDIR"); !folder.empty() && IsDirectory(folder)) {
        return WithSlash(folder);
    }
    return "/tmp/";
}

std::string ResolveResourcePath(std::string_view name) {
    if (name.empty()) return {};
    std::error_code ec;
    const std::string text(name);
    // The working folder wins over the program's folder when both hold the name.
    if (std::filesystem::exists(text, ec)) return text;
    const std::string folder = GetExecutablePath();
    if (!folder.empty() && std::filesystem::exists(folder + text, ec)) return folder + text;
    return {};
}

std::string StringFromCString(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

std::array<std::uint8_t, 6> GetMachineNodeId() {
    std::array<std::uint8_t, 6> node{};
    std::error_code ec;
    std::vector<std::string> names;
    // If the folder cannot be opened, the error code makes this an end iterator: the loop does not
    // run and the result is six zero bytes.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", ec)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting makes the choice repeatable while the same
    // interfaces are present.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name == "lo") continue;
        std::ifstream in("/sys/class/net/" + name + "/address");
        std::string text;
        if (!std::getline(in, text)) continue;
        unsigned bytes[6];
        // Requires all six hexadecimal parts, so an interface with an empty or shorter address is
        // passed over.
        if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &bytes[0], &bytes[1], &bytes[2],
                        &bytes[3], &bytes[4], &bytes[5]) != 6) {
            continue;
        }
        std::array<std::uint8_t, 6> candidate{};
        for (int i = 0; i < 6; ++i) candidate[i] = static_cast<std::uint8_t>(bytes[i]);
        // An all-zero address is also passed over, so a later interface can still supply a usable
        // one.
        if (IsMachineNodeIdSet(candidate)) return candidate;
    }
    return node;
}

std::string FormatMacAddress(const std::array<std::uint8_t, 6>& node) {
    // Six pairs of digits, five colons and the closing NUL: 12 + 5 + 1 = 18.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", node[0], node[1], node[2],
                  node[3], node[4], node[5]);
    return text;
}

bool IsMachineNodeIdSet(const std::array<std::uint8_t, 6>& node) {
    return std::any_of(node.begin(), node.end(), [](std::uint8_t b) { return b != 0; });
}

std::string GetCurrentLocaleName() {
    // This also sets the process's character-type locale when it succeeds; on failure it returns
    // null and leaves the locale as it was. A plain "C" result goes on to the variables below as
    // well.
    if (const char* name = std::setlocale(LC_CTYPE, "");
        name != nullptr && std::strcmp(name, "C") != 0) {
        return name;
    }
    // The locale the user asked for may not be generated on this system: its name still tells
    // which language is wanted.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "C";
}

} // namespace Tarn::Studio::IntegrationUI
