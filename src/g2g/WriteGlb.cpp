#include "g2g/WriteGlb.h"

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace g2g {

namespace {
constexpr std::uint32_t kMagic = 0x46546C67; // "glTF"
constexpr std::uint32_t kVersion = 2;
constexpr std::uint32_t kChunkJson = 0x4E4F534A; // "JSON"
constexpr std::uint32_t kChunkBin = 0x004E4942;  // "BIN\0"

void WriteU32(std::ostream& out, std::uint64_t value) {
    const auto low = static_cast<std::uint32_t>(value);
    const char bytes[4] = {static_cast<char>(low & 0xFF), static_cast<char>((low >> 8) & 0xFF),
                           static_cast<char>((low >> 16) & 0xFF),
                           static_cast<char>((low >> 24) & 0xFF)};
    out.write(bytes, 4);
}
} // namespace

std::ostream& WriteGlb(std::ostream& out, const GltfDocument& document) {
    std::string text = document.gltf.dump(-1, ' ', false, Json::error_handler_t::strict);
    if (text.size() % 4 != 0) {
        text.append(4 - text.size() % 4, ' ');
    }
    const std::uint64_t jsonLength = text.size();
    const std::uint64_t binLength = document.buffer.size();
    if (28 + jsonLength + binLength > std::numeric_limits<std::uint32_t>::max()) {
        out.setstate(std::ios::failbit);
        return out;
    }

    // Lengths are patched relative to where the file starts, so that a GLB written behind other
    // data is still whole; at position 0 this is the file's absolute layout.
    const std::streamoff start = out.tellp();
    WriteU32(out, kMagic);
    WriteU32(out, kVersion);
    WriteU32(out, binLength + 28 + jsonLength);
    WriteU32(out, jsonLength);
    WriteU32(out, kChunkJson);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    const std::streamoff jsonEnd = out.tellp();

    WriteU32(out, binLength);
    WriteU32(out, kChunkBin);
    out.write(reinterpret_cast<const char*>(document.buffer.data()),
              static_cast<std::streamsize>(binLength));
    const std::streamoff end = out.tellp();
    if (start < 0 || jsonEnd < 0 || end < 0) {
        // Not seekable: the provisional lengths stand, but the caller must not trust them.
        out.setstate(std::ios::failbit);
        return out;
    }

    out.seekp(start + 8);
    WriteU32(out, static_cast<std::uint64_t>(end - start));
    WriteU32(out, static_cast<std::uint64_t>(jsonEnd - start - 20));
    out.seekp(jsonEnd);
    WriteU32(out, static_cast<std::uint64_t>(end - jsonEnd - 8));
    out.seekp(end);
    return out;
}

} // namespace g2g
