/*
 * Takes an exclusive flock on a file in the settings folder without waiting, and keeps the
 * descriptor open for as long as the claim lasts. The winner writes its process id into the file,
 * and a loser reads it to learn who holds the folder. A new claim first releases the object's
 * earlier one.
 */
#include "Tarn/Studio/IntegrationUI/App/SettingsLock.h"

#include "Tarn/Core/Logger.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace Tarn::Studio::IntegrationUI {

SettingsLock::~SettingsLock() { release(); }

void SettingsLock::release() {
    if (mFd < 0) return;
    ::close(mFd); // closing the only descriptor lets go of the lock
    mFd = -1;
}

SettingsLock::Claim SettingsLock::claim(const std::string& folder, const std::string& name) {
    release();
    mHolder = 0;
    const std::string path = folder + name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        Logger::Instance().Log(LogLevel::Warning, "SettingsLock::claim() -> cannot open {} : {}",
                               path, std::strerror(errno));
        return Claim::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Copied at once, because the close and log calls below may change errno.
        const int error = errno;
        if (error == EWOULDBLOCK) {
            char text[32] = {};
            // One byte of the zeroed buffer is left unread, so the text is always terminated for
            // atoi: "4321\n" gives 4321.
            const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
            if (got > 0) mHolder = std::atoi(text);
            ::close(fd);
            return Claim::Held;
        }
        ::close(fd);
        Logger::Instance().Log(LogLevel::Warning, "SettingsLock::claim() -> cannot lock {} : {}",
                               path, std::strerror(error));
        return Claim::Unavailable;
    }
    mFd = fd;
    mHolder = static_cast<int>(::getpid());
    const std::string pid = std::to_string(mHolder) + "\n";
    // Done only under the lock, so a losing claim never wipes the holder's id. Without emptying,
    // "99\n" written over "12345\n" would leave "99\n45\n".
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // Held all the same; a second editor only cannot say which process holds it.
        Logger::Instance().Log(LogLevel::Warning,
                               "SettingsLock::claim() -> cannot write the holder into {} : {}",
                               path, std::strerror(errno));
    }
    return Claim::Taken;
}

} // namespace Tarn::Studio::IntegrationUI
