#pragma once

#include <string>
#include <string_view>

namespace Tarn::Studio::IntegrationUI {

/**
 * AES-128 in cipher block chaining mode over a whole text, with the stored session's padding:
 * a text is extended to the next multiple of 16 bytes with bytes whose value is the number of
 * bytes added (1 to 15); a text whose length is already a multiple of 16, the empty text
 * included, gets no padding. Decrypting removes 1 to 16 trailing bytes of value p when the last
 * p bytes all have that value.
 *
 * The AES key is the first 16 bytes of the key text (zero bytes fill a shorter one). Random keys
 * and initialisation vectors come from the operating system's cryptographic random source.
 */
class StringCipher {
public:
    /// A cipher over the key with a fresh random 16-byte initialisation vector.
    explicit StringCipher(std::string key);
    /// A cipher over the key and a given initialisation vector (as read back).
    StringCipher(std::string key, std::string iv);
    /// A random key and a random initialisation vector.
    StringCipher();
    ~StringCipher();

    const std::string& key() const { return mKey; }
    const std::string& iv() const { return mIv; }

    /// The ciphertext: the text's length rounded up to a multiple of 16 bytes. Empty on a failure
    /// of the cipher library (logged).
    std::string Encrypt(std::string_view text) const;
    /// The plaintext, or the empty text when the ciphertext's length is not a multiple of 16.
    std::string Decrypt(std::string_view cipherText) const;

    /// Bytes from the cryptographic random source; empty when it fails (logged).
    static std::string RandomBytes(std::size_t count);

private:
    std::string mKey;
    std::string mIv;
};

} // namespace Tarn::Studio::IntegrationUI
