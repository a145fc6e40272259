/*
 * Translates the attribute list of the metadata into byte positions within a point record. The
 * constructor resolves each type text to a code and a byte size, places the attribute at the
 * running offset and files it under its kind flag, so that a decoder can look up a kind without
 * knowing the order in the file.
 */
#include "Tarn/PointCloud/PointAttributeLayout.h"

#include <array>
#include <string_view>
#include <utility>

namespace Tarn {

namespace {

constexpr std::array<std::string_view, 10> TYPES = {"double", "float", "int8",   "uint8", "int16",
                                                    "uint16", "int32", "uint32", "int64", "uint64"};
// Parallel to TYPES: the index is the type code, so "uint16" has code 5 and 2 bytes. Both tables
// must keep the same order.
constexpr std::array<std::uint32_t, 10> TYPE_BYTES = {8, 4, 1, 1, 2, 2, 4, 4, 8, 8};

constexpr std::array<std::pair<std::string_view, std::uint32_t>, 11> KINDS = {{
        {"position", PointAttributeLayout::POSITION},
        {"rgba", PointAttributeLayout::COLOR},
        {"rgb", PointAttributeLayout::COLOR},
        {"intensity", PointAttributeLayout::INTENSITY},
        {"classification", PointAttributeLayout::CLASSIFICATION},
        {"return number", PointAttributeLayout::INTENSITY},
        {"number of returns", PointAttributeLayout::NUMBER_OF_RETURNS},
        {"point source id", PointAttributeLayout::POINT_SOURCE_ID},
        {"indices", PointAttributeLayout::INDICES},
        {"spacing", PointAttributeLayout::SPACING},
        {"gps-time", PointAttributeLayout::GPS_TIME},
}};

} // namespace

std::int32_t PointAttributeLayout::typeCode(const std::string& type) {
    for (std::size_t i = 0; i < TYPES.size(); ++i) {
        if (TYPES[i] == type) return std::int32_t(i);
    }
    return 0;
}

std::uint32_t PointAttributeLayout::typeBytes(std::int32_t code) {
    return code >= 0 && std::size_t(code) < TYPE_BYTES.size() ? TYPE_BYTES[std::size_t(code)] : 8;
}

// The match is exact and case-sensitive, so "RGB" has no kind.
std::uint32_t PointAttributeLayout::kindOf(const std::string& name) {
    for (const auto& [text, flag] : KINDS) {
        if (text == name) return flag;
    }
    return 0;
}

PointAttributeLayout::PointAttributeLayout(const std::vector<Metadata::Attribute>& attributes) {
    std::uint64_t offset = 0;
    // For int32 x 3, uint16 x 1 and uint16 x 3 the offsets are 0, 12 and 14, and the record size
    // is 20.
    for (const Metadata::Attribute& a : attributes) {
        Entry entry;
        entry.name = a.name;
        entry.type = typeCode(a.type);
        entry.numElements = a.numElements;
        // A negative count takes no room.
        entry.byteSize =
                std::uint64_t(a.numElements > 0 ? a.numElements : 0) * typeBytes(entry.type);
        entry.byteOffset = offset;
        const std::uint32_t flag = kindOf(a.name);
        // Names without a kind share key 0, where the last one stays, and set no flag. They still
        // advance the offset, or every later attribute would be read from the wrong place.
        entries[flag] = entry;
        offset += entry.byteSize;
        flags |= flag;
    }
    recordSize = offset;
}

} // namespace Tarn
