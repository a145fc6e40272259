#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarn {

/// The parsed "metadata.json" of a Potree 2.0 octree.
struct Metadata {
    /// One per-point attribute, in the order it lies in a point record.
    struct Attribute {
        std::string name;
        std::string description;
        std::int32_t size = 0;
        std::int32_t numElements = 0;
        std::int32_t elementSize = 0;
        std::string type;
        std::array<double, 3> min{};
        std::array<double, 3> max{};
    };

    std::string version;
    std::string name;
    std::string description;
    std::int64_t points = 0;
    std::string projection;
    std::int32_t firstChunkSize = 0;
    std::int32_t stepSize = 0;
    std::int32_t depth = 0;
    std::array<double, 3> offset{};
    std::array<double, 3> scale{};
    double spacing = 0.0;
    std::array<double, 3> boundingBoxMin{};
    std::array<double, 3> boundingBoxMax{};
    std::string encoding;
    std::vector<Attribute> attributes;

    /**
     * Reads the document of the container at `path` and prints it to standard output. Nothing
     * when the container or its "metadata.json" cannot be opened, when the document does not
     * parse, or when a required key is missing or of the wrong kind (a line on standard error).
     */
    static std::unique_ptr<Metadata> Load(const std::string& path);
};

} // namespace Tarn
