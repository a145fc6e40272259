/*
 * Encrypts and decrypts whole texts with AES-128-CBC through OpenSSL's EVP calls. The constructors
 * bring the key and the initialisation vector to exactly one block each, which RunCbc relies on
 * when it hands over their bare pointers. Encrypt and Decrypt do the padding themselves around
 * RunCbc, which works only on whole blocks. A value made with one pair can be read back only with
 * the same pair, so a caller must keep iv() along with the ciphertext.
 */
#include "Tarn/Studio/IntegrationUI/Cloud/StringCipher.h"

#include "Tarn/Core/Logger.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr std::size_t kBlock = 16;

// Cuts a longer text to its first 16 bytes and fills a shorter one with zero bytes.
std::string FitTo16(std::string text) {
    text.resize(kBlock, '\0');
    return text;
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

/// One pass of AES-128-CBC without padding over whole blocks.
bool RunCbc(bool encrypt, const std::string& key, const std::string& iv, std::string_view in,
            std::string& out) {
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
    if (!context) return false;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    const auto* ivBytes = reinterpret_cast<const unsigned char*>(iv.data());
    if (EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, keyBytes, ivBytes,
                          encrypt ? 1 : 0) != 1) {
        return false;
    }
    // OpenSSL pads by default, which would add a further block to the whole blocks Encrypt passes
    // in. With padding off, the final call fails if the input is not a multiple of 16.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    // One spare block, because an update may write more than it was given; the size is cut to what
    // was written afterwards.
    out.resize(in.size() + kBlock);
    int written = 0;
    int finalWritten = 0;
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(context.get(), outBytes, &written,
                         reinterpret_cast<const unsigned char*>(in.data()),
                         static_cast<int>(in.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), outBytes + written, &finalWritten) != 1) {
        return false;
    }
    out.resize(static_cast<std::size_t>(written + finalWritten));
    return true;
}

} // namespace

StringCipher::StringCipher(std::string key)
    : mKey(FitTo16(std::move(key))), mIv(FitTo16(RandomBytes(kBlock))) {}

StringCipher::StringCipher(std::string key, std::string iv)
    : mKey(FitTo16(std::move(key))), mIv(FitTo16(std::move(iv))) {}

StringCipher::StringCipher()
    : mKey(FitTo16(RandomBytes(kBlock))), mIv(FitTo16(RandomBytes(kBlock))) {}

StringCipher::~StringCipher() {
    // The key must not linger in freed memory.
    OPENSSL_cleanse(mKey.data(), mKey.size());
}

std::string StringCipher::RandomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
        Logger::Instance().Log(LogLevel::Fatal, "StringCipher::RandomBytes() -> no random source");
        return {};
    }
    return bytes;
}

std::string StringCipher::Encrypt(std::string_view text) const {
    std::size_t padded = (text.size() + kBlock - 1) / kBlock * kBlock;
    // Five bytes of text give a 16-byte buffer filled with the value 11, over which the text is
    // copied. Sixteen bytes leave no room for filling.
    std::string buffer(padded, static_cast<char>(padded - text.size()));
    std::copy(text.begin(), text.end(), buffer.begin());
    std::string out;
    if (!RunCbc(true, mKey, mIv, buffer, out)) {
        Logger::Instance().Log(LogLevel::Fatal, "StringCipher::Encrypt() -> cipher failed");
        out.clear();
    }
    // The buffer holds the plaintext, so it is wiped on success and on failure alike.
    OPENSSL_cleanse(buffer.data(), buffer.size());
    return out;
}

std::string StringCipher::Decrypt(std::string_view cipherText) const {
    // This also keeps out.back() below from running on an empty result.
    if (cipherText.empty() || cipherText.size() % kBlock != 0) return {};
    std::string out;
    if (!RunCbc(false, mKey, mIv, cipherText, out)) {
        Logger::Instance().Log(LogLevel::Fatal, "StringCipher::Decrypt() -> cipher failed");
        return {};
    }
    auto pad = static_cast<unsigned char>(out.back());
    if (pad >= 1 && pad <= kBlock && pad <= out.size()) {
        bool matches = true;
        // The last byte alone proves nothing: an ending of 3 is cut only when the last three bytes
        // are all 3; otherwise the text stays whole.
        for (std::size_t i = out.size() - pad; i < out.size(); ++i) {
            matches = matches && static_cast<unsigned char>(out[i]) == pad;
        }
        if (matches) out.resize(out.size() - pad);
    }
    return out;
}

} // namespace Tarn::Studio::IntegrationUI
