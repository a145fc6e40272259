#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Tarn/PointCloud/Metadata.h"

namespace Tarn {

/// Where each kind of attribute lies in one point record of a Potree node.
struct PointAttributeLayout {
    enum Kind : std::uint32_t {
        POSITION = 1,
        COLOR = 2,
        INTENSITY = 8, ///< also "return number"
        CLASSIFICATION = 16,
        NUMBER_OF_RETURNS = 64,
        POINT_SOURCE_ID = 128,
        INDICES = 256,
        SPACING = 512,
        GPS_TIME = 1024,
    };

    struct Entry {
        std::string name;
        std::int32_t type = 0; ///< type code: 0 double, 1 float, 2 int8 ... 9 uint64
        std::int32_t numElements = 0;
        std::uint64_t byteSize = 0;   ///< numElements x the type's byte size
        std::uint64_t byteOffset = 0; ///< within the record
    };

    PointAttributeLayout() = default;
    /// Lays the attributes out one after the other in metadata order.
    explicit PointAttributeLayout(const std::vector<Metadata::Attribute>& attributes);

    /// Type code and bytes per element of an attribute type text; unknown texts are "double".
    static std::int32_t typeCode(const std::string& type);
    static std::uint32_t typeBytes(std::int32_t code);
    /// Kind flag of an attribute name; 0 for names without one.
    static std::uint32_t kindOf(const std::string& name);

    std::unordered_map<std::uint32_t, Entry> entries; ///< by kind flag
    std::uint64_t recordSize = 0;
    std::uint32_t flags = 0;
};

} // namespace Tarn
