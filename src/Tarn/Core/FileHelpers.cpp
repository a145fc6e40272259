#include "Tarn/Core/FileHelpers.h"
#include "Tarn/Core/WriteAll.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Tarn/Core/Logger.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

std::string ErrnoText(const char* step) { return std::string(step) + " : " + std::strerror(errno); }

/// Whether a file name is one of the temporary names that a write of `name` uses:
/// "." + name + "." + eight hexadecimal digits + ".tmp".
bool IsTemporaryNameOf(const std::string& file, const std::string& name) {
    const std::string prefix = "." + name + ".";
    if (file.size() != prefix.size() + 12 || file.compare(0, prefix.size(), prefix) != 0 ||
        file.compare(file.size() - 4, 4, ".tmp") != 0) {
        return false;
    }
    return std::all_of(file.begin() + static_cast<long>(prefix.size()), file.end() - 4,
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

/// Removes the temporary files that writes of `name` left in the folder when they were killed.
/// A write holds its temporary file locked until it is renamed, so a file nobody holds is stale.
void RemoveStaleTemporaries(const std::filesystem::path& folder, const std::string& name) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (!IsTemporaryNameOf(entry.path().filename().string(), name)) {
            continue;
        }
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(entry.path().c_str());
        }
        ::close(fd);
    }
}

/// Creates the folder 0700 when missing; true when it is then a real folder of this user that
/// no one else may write.
bool EnsurePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() || (info.st_mode & 0077) != 0) {
        return false;
    }
    return true;
}

} // namespace

std::string GetSettingsPath() {
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME");
        config != nullptr && config[0] == '/') {
        base = config;
        // A configuration folder that does not exist yet is made as the XDG rules ask (0700).
        ::mkdir(base.c_str(), 0700);
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = std::string(home) + "/.config";
        ::mkdir(base.c_str(), 0700);
    } else {
        Logger::Instance().Log(LogLevel::Fatal, "GetSettingsPath() -> no home folder");
        return {};
    }
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    const std::string folder = base + "/tessary";
    if (!EnsurePrivateFolder(folder)) {
        Logger::Instance().Log(LogLevel::Fatal, "GetSettingsPath() -> not a private folder : {}",
                               folder);
        return {};
    }
    return folder + "/";
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode,
                         std::string* error) {
    return WriteFileAtomically(
            path, [bytes](const FileByteSink& write, std::string&) { return write(bytes); }, mode,
            error);
}

bool WriteFileAtomically(const std::filesystem::path& path, const FileProducer& produce,
                         unsigned mode, std::string* error) {
    auto fail = [error](std::string message) {
        if (error != nullptr) {
            *error = std::move(message);
        }
        return false;
    };
    const std::filesystem::path folder =
            path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    struct stat target {};
    bool keepMode = false;
    if (::lstat(path.c_str(), &target) == 0) {
        if (S_ISDIR(target.st_mode)) {
            return fail("a folder has the name");
        }
        keepMode = S_ISREG(target.st_mode);
    }
    RemoveStaleTemporaries(folder, path.filename().string());
    // A fresh name of our own: O_EXCL never opens an existing file or follows a planted link.
    // The file stays locked while it is written, which tells it from one a killed write left.
    std::random_device device;
    std::string tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof(suffix), ".%08x.tmp", device());
        tempName = (folder / ("." + path.filename().string() + suffix)).string();
        fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) {
            return fail(ErrnoText("open"));
        }
        if (fd >= 0) {
            // Another save's clean-up may have taken the new file for a stale one before it was
            // locked: then the name no longer leads to it, and another name is tried.
            struct stat opened {};
            struct stat named {};
            if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &opened) != 0 ||
                ::lstat(tempName.c_str(), &named) != 0 || opened.st_ino != named.st_ino ||
                opened.st_dev != named.st_dev) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    if (fd < 0) {
        return fail(ErrnoText("open"));
    }
    // A second descriptor keeps the lock from the file's close until after its rename.
    struct LockHolder {
        int fd;
        ~LockHolder() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    } const holder{::dup(fd)};
    auto abandon = [&](const char* step) {
        std::string message = ErrnoText(step);
        ::close(fd);
        ::unlink(tempName.c_str());
        return fail(std::move(message));
    };
    std::string writeFault;
    const FileByteSink write = [fd, &writeFault](std::string_view bytes) {
        if (!writeFault.empty()) {
            return false;
        }
        if (WriteAll(fd, bytes.data(), bytes.size())) return true;
        writeFault = ErrnoText("write");
        return false;
    };
    std::string reason;
    const bool made = produce(write, reason);
    if (!made || !writeFault.empty()) {
        ::close(fd);
        ::unlink(tempName.c_str());
        return fail(!writeFault.empty() ? writeFault : reason);
    }
    if (keepMode && ::fchmod(fd, target.st_mode & 0777) != 0) {
        return abandon("fchmod");
    }
    if (::fsync(fd) != 0) {
        return abandon("fsync");
    }
    if (::close(fd) != 0) {
        fd = -1;
        ::unlink(tempName.c_str());
        return fail(ErrnoText("close"));
    }
    if (::rename(tempName.c_str(), path.c_str()) != 0) {
        std::string message = ErrnoText("rename");
        ::unlink(tempName.c_str());
        return fail(std::move(message));
    }
    // The rename itself reaches the disk with the folder.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, bool followLinks) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof(buffer));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return false;
        }
        if (count == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
