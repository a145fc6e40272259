#include "Server/DataFolderLock.h"

#include "Tarn/Core/Logger.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Tarn::Server {

DataFolderLock::~DataFolderLock() {
    if (mFd >= 0) ::close(mFd); // closing the descriptor drops the lock
}

namespace {

/// Whether the lock of an open file can be taken in a mode now (it is given back at once).
bool canLock(int fd, int operation) {
    if (::flock(fd, operation | LOCK_NB) != 0) return false;
    ::flock(fd, LOCK_UN);
    return true;
}

} // namespace

bool DataFolderLock::acquire(const std::filesystem::path& folder, Mode mode) {
    if (mFd >= 0) return true;
    std::filesystem::path file = folder / kFileName;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    const bool made = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
        fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        Logger::Instance().Log(LogLevel::Fatal, "DataFolderLock::acquire() -> cannot open {} : {}",
                               file, std::strerror(errno));
        return false;
    }
    // A lock of the open file itself: another descriptor, in this process or another, is refused.
    int operation = mode == Mode::Exclusive ? LOCK_EX : LOCK_SH;
    if (::flock(fd, operation | LOCK_NB) != 0) {
        int error = errno;
        // Holders that share the folder would let another sharing one in.
        bool sharedHolders = error == EWOULDBLOCK && canLock(fd, LOCK_SH);
        ::close(fd);
        if (error == EWOULDBLOCK && sharedHolders) {
            Logger::Instance().Log(LogLevel::Fatal,
                                   "DataFolderLock::acquire() -> the data folder {} is in use by "
                                   "servers that share a PostgreSQL database: a server with its "
                                   "own database needs a folder of its own",
                                   folder);
        } else if (error == EWOULDBLOCK) {
            std::string holder = holderOf(folder);
            Logger::Instance().Log(LogLevel::Fatal,
                                   "DataFolderLock::acquire() -> the data folder {} is in use by "
                                   "another server ({})",
                                   folder, holder.empty() ? "starting" : holder);
        } else {
            Logger::Instance().Log(LogLevel::Fatal,
                                   "DataFolderLock::acquire() -> cannot lock {} : {}", file,
                                   std::strerror(error));
        }
        return false;
    }
    mFd = fd;
    mMode = mode;
    mMadeFile = made;
    mFile = file;
    describe({});
    return true;
}

void DataFolderLock::release() {
    if (mFd < 0) return;
    // Only while nobody else holds it: a server sharing the folder may have opened it meanwhile.
    if (mMadeFile && ::flock(mFd, LOCK_EX | LOCK_NB) == 0) ::unlink(mFile.c_str());
    ::close(mFd);
    mFd = -1;
    mMadeFile = false;
}

bool DataFolderLock::isHeld(const std::filesystem::path& folder) {
    int fd = ::open((folder / kFileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool held = !canLock(fd, LOCK_EX);
    ::close(fd);
    return held;
}

void DataFolderLock::describe(const std::string& address) {
    if (mFd < 0 || mMode != Mode::Exclusive) return;
    std::string text = "process " + std::to_string(::getpid());
    if (!address.empty()) text += ", " + address;
    text += "\n";
    // Written in place with one call: a reader sees the old or the new line.
    if (::ftruncate(mFd, 0) != 0 ||
        ::pwrite(mFd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        Logger::Instance().Log(LogLevel::Warning,
                               "DataFolderLock::describe() -> cannot write the holder : {}",
                               std::strerror(errno));
    }
}

std::string DataFolderLock::holderOf(const std::filesystem::path& folder) {
    int fd = ::open((folder / kFileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    char text[512];
    ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    ::close(fd);
    if (got <= 0) return {};
    std::string holder(text, static_cast<std::size_t>(got));
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r')) holder.pop_back();
    // Only a line of printable text is repeated.
    for (char& c : holder) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return holder;
}

} // namespace Tarn::Server
