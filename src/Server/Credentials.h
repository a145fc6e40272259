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
    /// At most count password hashes are computed at once, each taking 64 MiB; hashing calls
    /// beyond it wait for their turn. Of the checks of sign-ins (checkPassword) at most queue
    /// wait: the others are refused at once, so that a flood of sign-ins holds no more threads
    /// than that and is told to come back.
    static void limitConcurrentHashes(int count, int queue);

    /// The Argon2id hash text of a password; empty (logged) on failure.
    static std::string hashPassword(std::string_view password);
    /// Whether the password matches the hash text. Takes the same time for a wrong password.
    /// Waits for its turn however many wait (for tools).
    static bool verifyPassword(const std::string& hashText, std::string_view password);

    enum class Check { Match, Mismatch, Busy };
    /// A sign-in's check of a password against the account's hash text. Without an account
    /// (empty hash text) it spends the time of one verification and never matches, so that an
    /// unknown e-mail cannot be told from a wrong password by the reply time. The checks that
    /// wait take turns by client (its address group, AddressGroup): one client's flood waits
    /// behind everyone else's next check. Busy, at once, when as many checks wait as the queue
    /// takes and the client has its fair share of them already. With first (a client that
    /// signed in to the account before, which its own line of the throttle bounds), it waits
    /// ahead of every line.
    static Check checkPassword(const std::string& hashText, std::string_view password,
                               const std::string& client, bool first = false);

    /// The group a client address counts in: an IPv6 address by its /64 (what one site is
    /// given), anything else by itself.
    static std::string AddressGroup(const std::string& address);

    /// A new session token: 64 lower-case hexadecimal digits of 32 random bytes.
    static std::string newToken();
    /// The stored form of a token: the hexadecimal BLAKE2b-256 of its text.
    static std::string hashToken(std::string_view token);
    /// Whether two tokens are equal, in a time that does not tell where they differ.
    static bool sameToken(std::string_view a, std::string_view b);
    /// A new password for an account: 24 random letters and digits.
    static std::string newPassword();

    /// What an account's e-mail may be: printable UTF-8 of at most 254 bytes with an '@'.
    static bool isValidEmail(std::string_view email);
    /// What a password may be: 8 to 1024 bytes.
    static bool isValidPassword(std::string_view password);
};

} // namespace Tarn::Server
