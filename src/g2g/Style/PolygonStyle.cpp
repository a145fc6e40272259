/*
 * Fills the plain records that polygon styles hand to a mediator. An accessor helper takes the
 * position of a buffer in the style's own list, and a buffer helper derives the element count from
 * the byte size, so the buffer placed at that position must have the element layout that its
 * accessor declares.
 */
#include "g2g/Style/PolygonStyle.h"

#include "g2g/ConverterConfig.h"

namespace g2g::Style {

StyleBase::~StyleBase() = default;

MaterialRecord PolygonStyle::Material(const Colour& colour) {
    const ConverterConfig& config = GetConverterConfig();
    MaterialRecord material;
    material.baseColorFactor = colour;
    material.metallicFactor = config.pbrMetallic;
    material.roughnessFactor = config.pbrRoughness;
    material.doubleSided = true;
    material.unlit = config.unlit;
    return material;
}

AccessorRecord PolygonStyle::PositionAccessor(std::int32_t buffer) {
    return {buffer, 0, 5126, 2, 0, 3, false};
}

AccessorRecord PolygonStyle::IndexAccessor(std::int32_t buffer) {
    return {buffer, 0, 5125, 0, 0, 0, false};
}

// Normalized, so a glTF reader maps bytes 0 to 255 onto 0.0 to 1.0; without the flag white would
// read as 255.
AccessorRecord PolygonStyle::ColourAccessor(std::int32_t buffer) {
    return {buffer, 0, 5121, 3, 0, 0, true};
}

BufferRecord PolygonStyle::PositionBuffer(Bytes&& bytes, const Bounds& bounds) {
    BufferRecord record;
    // 48 bytes give 4 vertices. The size has to be read before bytes is moved away below.
    record.count = static_cast<std::int32_t>(bytes.size() / 12);
    record.byteStride = 12;
    record.target = 34962;
    record.bounds.assign(bounds.begin(), bounds.end());
    record.data = std::move(bytes);
    return record;
}

BufferRecord PolygonStyle::IndexBuffer(Bytes&& bytes) {
    return FourByteBuffer(std::move(bytes), 34963);
}

BufferRecord PolygonStyle::ColourBuffer(Bytes&& bytes) {
    return FourByteBuffer(std::move(bytes), 34962);
}

BufferRecord PolygonStyle::FourByteBuffer(Bytes&& bytes, std::int32_t target) {
    BufferRecord record;
    record.count = static_cast<std::int32_t>(bytes.size() / 4);
    record.byteStride = 4;
    record.target = target;
    record.data = std::move(bytes);
    return record;
}

} // namespace g2g::Style
