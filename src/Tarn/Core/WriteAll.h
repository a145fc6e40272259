#pragma once

#include <cerrno>
#include <cstddef>

#include <unistd.h>

namespace Tarn {

/// Writes every byte to the descriptor, again after an interrupted or partial write; false (with
/// errno as the failing write left it) when a write fails or writes nothing.
inline bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}

} // namespace Tarn
