/*
 * Makes random and name-based UUIDs from one locked state, and turns bytes into base64 text and
 * back. The public operations take the lock themselves while State::random() does not, so random()
 * must run with the lock held, or in the constructor before the generator is shared. Both decoders
 * share one routine that hands out bytes through a callback, which lets a UUID be decoded without
 * a heap buffer.
 */
#include "Tarn/Core/UUIDGenerator.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <random>

namespace Tarn {

namespace {

// Overwrites the high nibble of byte 6 and the top two bits of byte 8, keeping the rest: for
// version 4, 0xAB becomes 0x4B in byte 6 and 0xFF becomes 0xBF in byte 8.
void setVersionAndVariant(UUID& uuid, std::uint8_t version) {
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0f) | (version << 4));
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3f) | 0x80);
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/// The value of each byte as a base64 digit, -1 for bytes outside the alphabet.
constexpr std::array<std::int8_t, 256> kDigitValues = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i) {
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return values;
}();

// Where char is signed, a byte above 127 would be a negative index without the cast.
int base64Value(char c) { return kDigitValues[static_cast<unsigned char>(c)]; }

} // namespace

struct UUIDGenerator::State {
    mutable std::mutex lock;
    std::mt19937 engine;
    std::uniform_int_distribution<std::uint32_t> distribution{0, 0xffffffffu};
    UUID nameSpace;

    // Spreads four 32-bit draws over the 16 bytes, low byte first. Takes no lock: the mutex is not
    // recursive and the callers already hold it.
    UUID random() {
        UUID uuid;
        for (int i = 0; i < 16; i += 4) {
            std::uint32_t value = distribution(engine);
            for (int k = 0; k < 4; ++k)
                uuid.bytes[i + k] = static_cast<std::uint8_t>(value >> (8 * k));
        }
        setVersionAndVariant(uuid, 4);
        return uuid;
    }
};

UUIDGenerator::UUIDGenerator() : mState(std::make_unique<State>()) {
    std::random_device device;
    // One seed word for each word of engine state; a single 32-bit seed could start only 2^32
    // different sequences.
    std::vector<std::uint32_t> seeds(std::mt19937::state_size);
    std::generate(seeds.begin(), seeds.end(), std::ref(device));
    std::seed_seq sequence(seeds.begin(), seeds.end());
    mState->engine.seed(sequence);
    mState->nameSpace = mState->random();
}

UUIDGenerator::~UUIDGenerator() = default;

UUIDGenerator& UUIDGenerator::Instance() {
    static UUIDGenerator generator;
    return generator;
}

UUID UUIDGenerator::Generate() {
    std::lock_guard guard(mState->lock);
    return mState->random();
}

UUID UUIDGenerator::GenerateFromId(std::int32_t id) {
    std::string name = std::to_string(id);
    // Room for the 16 namespace bytes and the decimal text, which has at most 11 characters
    // ("-2147483648").
    unsigned char input[16 + 16];
    // Copied under the lock, which is free again before the hashing starts.
    UUID nameSpace = Namespace();
    std::memcpy(input, nameSpace.bytes.data(), 16);
    std::memcpy(input + 16, name.data(), name.size());

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_Digest(input, 16 + name.size(), digest, &digestLength, EVP_sha1(), nullptr);

    UUID uuid;
    // SHA-1 gives 20 bytes, of which the first 16 are kept; version and variant must be set
    // afterwards or this copy would overwrite them.
    std::memcpy(uuid.bytes.data(), digest, 16);
    setVersionAndVariant(uuid, 5);
    return uuid;
}

void UUIDGenerator::ResetNamespace() {
    std::lock_guard guard(mState->lock);
    mState->nameSpace = mState->random();
}

void UUIDGenerator::SetNamespace(const UUID& nameSpace) {
    std::lock_guard guard(mState->lock);
    mState->nameSpace = nameSpace;
}

UUID UUIDGenerator::Namespace() const {
    std::lock_guard guard(mState->lock);
    return mState->nameSpace;
}

std::string EncodeBase64(const void* bytes, std::size_t count) {
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    std::string text;
    // Rounds up to whole groups of three bytes: 16 bytes need 18 / 3 * 4 = 24 characters.
    text.reserve((count + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        std::uint32_t group = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        text.push_back(kAlphabet[(group >> 18) & 63]);
        text.push_back(kAlphabet[(group >> 12) & 63]);
        text.push_back(kAlphabet[(group >> 6) & 63]);
        text.push_back(kAlphabet[group & 63]);
    }
    std::size_t rest = count - i;
    if (rest) {
        // One or two bytes are left, padded with zero bits to whole digits: the single byte 0x4D
        // becomes "TQ==".
        std::uint32_t group = in[i] << 16;
        if (rest == 2) group |= in[i + 1] << 8;
        text.push_back(kAlphabet[(group >> 18) & 63]);
        text.push_back(kAlphabet[(group >> 12) & 63]);
        text.push_back(rest == 2 ? kAlphabet[(group >> 6) & 63] : '=');
        text.push_back('=');
    }
    return text;
}

std::string EncodeBase64(const UUID& uuid) {
    return EncodeBase64(uuid.bytes.data(), uuid.bytes.size());
}

namespace {

/// Decodes base64 text up to its first character outside the alphabet, handing each byte to
/// `put` in order; returns how many bytes the text holds.
template <class Put> std::size_t DecodeBase64Bytes(std::string_view text, Put&& put) {
    std::size_t count = 0;
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (char c : text) {
        int value = base64Value(c);
        if (value < 0) break;
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            put(count++, static_cast<std::uint8_t>(accumulator >> bits));
            // Keeps only the bits not yet handed out. For "TQ==" two digits bring 12 bits, 0x4D
            // goes out, and the 4 left over are dropped when '=' ends the loop.
            accumulator &= (1u << bits) - 1;
        }
    }
    return count;
}

} // namespace

std::vector<std::uint8_t> DecodeBase64(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 3 / 4);
    DecodeBase64Bytes(text, [&](std::size_t, std::uint8_t byte) { bytes.push_back(byte); });
    return bytes;
}

UUID DecodeUUID(std::string_view text) {
    // Decoded in place: a project file names every object by its UUID, so this runs once for
    // each reference of a file that is opened.
    UUID decoded;
    const std::size_t count = DecodeBase64Bytes(text, [&](std::size_t at, std::uint8_t byte) {
        // Bytes past the sixteenth are counted but not stored, so a text that is too long fails
        // the count check below instead of writing out of bounds.
        if (at < decoded.bytes.size()) decoded.bytes[at] = byte;
    });
    return count == decoded.bytes.size() ? decoded : UUID{};
}

} // namespace Tarn
