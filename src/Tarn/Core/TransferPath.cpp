/*
 * Translates between files under a folder and relative paths, and names the files a transfer needs
 * beside its target or project. Both directions end in the same containment check on resolved
 * paths, because TransferPathOf passes its result back through ResolveTransferPath.
 */
#include "Tarn/Core/TransferPath.h"

#include "Tarn/Core/PlainRelativePath.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <system_error>

namespace Tarn {

namespace fs = std::filesystem;

namespace {

// Whether child lies inside parent (both absolute and normal).
bool IsInside(const fs::path& parent, const fs::path& child) {
    // Whole components are compared, so /a/bc is not inside /a/b as a string prefix test would
    // claim. A child equal to the parent runs out of components and is not inside either.
    auto p = parent.begin();
    auto c = child.begin();
    for (; p != parent.end(); ++p, ++c) {
        if (p->empty() && std::next(p) == parent.end()) break; // a trailing separator
        if (c == child.end() || *p != *c) return false;
    }
    return c != child.end();
}

} // namespace

bool ResolveTransferPath(const fs::path& folder, const std::string& relative, fs::path& out) {
    if (!IsPlainRelativePath(relative)) return false;
    std::error_code error;
    const fs::path root = fs::weakly_canonical(fs::absolute(folder, error), error);
    if (error) return false;
    // Symbolic links in the existing part are resolved before the check, so a link that leads out
    // of the folder is refused.
    const fs::path joined = fs::weakly_canonical(root / fs::path(relative), error);
    if (error || !IsInside(root, joined)) return false;
    out = root / fs::path(relative);
    return true;
}

bool TransferPathOf(const fs::path& folder, const fs::path& file, std::string& out) {
    std::error_code error;
    const fs::path root = fs::weakly_canonical(fs::absolute(folder, error), error);
    if (error) return false;
    const fs::path target = fs::weakly_canonical(fs::absolute(file, error), error);
    if (error) return false;
    const std::string relative = target.lexically_relative(root).generic_string();
    fs::path resolved;
    // A file outside the folder yields a path such as ../x and the folder itself yields a single
    // dot; the round trip rejects both.
    if (relative.empty() || !ResolveTransferPath(folder, relative, resolved)) return false;
    out = relative;
    return true;
}

int CreateTransferTemporary(const fs::path& target, fs::path& made) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    thread_local std::mt19937_64 random{std::random_device()()};
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = "." + target.filename().string() + ".";
        for (int i = 0; i < 8; ++i) name += kDigits[random() % 36];
        name += ".part";
        const fs::path path = target.parent_path() / name;
        // O_EXCL fails if the name exists, so no present file is opened or truncated. Only that
        // clash earns a new random name, up to 16 tries; the caller owns the returned descriptor.
        const int fd =
                open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            made = path;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

fs::path DownloadListPath(const fs::path& projectFile) {
    // Only the last extension goes: scene.v2.tarn gives scene.v2.download.asset.
    fs::path list = projectFile.parent_path() / projectFile.stem();
    list += ".download.asset";
    return list;
}

} // namespace Tarn
