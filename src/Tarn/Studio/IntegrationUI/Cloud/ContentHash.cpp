/*
 * Hashes a file chunk by chunk with libsodium, so that memory use does not grow with its size, and
 * gives the digest as text.
 */
#include "Tarn/Studio/IntegrationUI/Cloud/ContentHash.h"

#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

std::string ContentHashOfFile(const std::filesystem::path& file) {
    if (sodium_init() < 0) return {};
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, 32);
    std::vector<unsigned char> buffer(1 << 20);
    while (true) {
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A signal interrupted the read before any byte arrived; try again rather than fail.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return {};
        }
        if (got == 0) break;
        crypto_generichash_update(&state, buffer.data(), static_cast<unsigned long long>(got));
    }
    ::close(fd);
    unsigned char digest[32];
    crypto_generichash_final(&state, digest, sizeof digest);
    // 32 bytes give 64 digits, plus one place for the terminating zero.
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

} // namespace Tarn::Studio::IntegrationUI
