#pragma once

#include <string>
#include <string_view>

namespace Tarn::Server {

/**
 * Passwords and session tokens. Passwords are stored only as Argon2id hash texts; sessions are
 * random 256-bit tokens handed to the client and stored only as their BLAKE2b hash. All functions
 * are safe from any thread once initialize() has succeeded.
 */
class Credentials {
public:
    /// Prepares the crypto library; false (logged) when it cannot start.
    static bool initialize();
    /// At most this many password hashes are computed at once, each taking 64 MiB; hashing calls
    /// beyond it wait for their turn.
    static void limitConcurrentHashes(int count);

    /// The Argon2id hash text of a password; empty (logged) on failure.
    static std::string hashPassword(std::string_view password);
    /// Whether the password matches the hash text. Takes the same time for a wrong password.
    static bool verifyPassword(const std::string& hashText, std::string_view password);
    /// Spends the time of one verification without an account, so that an unknown e-mail cannot
    /// be told from a wrong password by the reply time.
    static void verifyNothing(std::string_view password);

    /// A new session token: 64 lower-case hexadecimal digits of 32 random bytes.
    static std::string newToken();
    /// The stored form of a token: the hexadecimal BLAKE2b-256 of its text.
    static std::string hashToken(std::string_view token);
};

} // namespace Tarn::Server
