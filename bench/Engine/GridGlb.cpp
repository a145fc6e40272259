// A grid model as a GLB, the input of the glTF benchmarks.

#include "GridGlb.h"

#include <cstddef>
#include <string>

namespace TarnBench {

namespace {

// Builds a square grid mesh in memory as a binary glTF: a 12-byte header, a JSON chunk and a
// binary chunk. The vertex and index arrays come first, because the JSON quotes their byte counts
// and the header quotes the total. Header words go through put32, low byte first on any host,
// while the two arrays are copied as they lie in memory.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

} // namespace

std::vector<std::uint8_t> MakeGridGlb(int kSide, const GridGlbOptions& options) {
    // kSide counts vertices along a side, not cells, and must be at least 2, since u and v divide
    // by kSide - 1. A side of 3 gives 9 vertices and 2 * 2 * 6 = 24 indices.
    const std::size_t vertices = std::size_t(kSide) * kSide;
    const std::size_t indices = std::size_t(kSide - 1) * (kSide - 1) * 6;
    std::vector<float> attributes;
    attributes.reserve(vertices * 8);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const float u = float(x) / (kSide - 1), v = float(y) / (kSide - 1);
            // The remainder runs from 0 to 10, so heights stay within 0 to 1. Vertex (0, 0) gives
            // 0 and vertex (1, 1) gives 10, so the bounds written to the JSON are reached on every
            // grid.
            const float height = options.bumpy ? 0.1f * float((x * 7 + y * 3) % 11) : 0.0f;
            attributes.insert(attributes.end(),
                              {u * options.size, height, v * options.size, 0.0f, 1.0f, 0.0f, u, v});
        }
    }
    std::vector<std::uint32_t> triangles;
    triangles.reserve(indices);
    for (int y = 0; y + 1 < kSide; ++y) {
        for (int x = 0; x + 1 < kSide; ++x) {
            // With a side of 3 the first cell has a = 0, b = 1, c = 3, d = 4 and yields 0, 3, 1
            // and 1, 3, 4. This winding faces up, as the normals do.
            const std::uint32_t a = std::uint32_t(y * kSide + x), b = a + 1, c = a + kSide,
                                d = c + 1;
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
    }
    const std::size_t attributeBytes = attributes.size() * 4;
    const std::size_t indexBytes = triangles.size() * 4;
    const std::string count = std::to_string(vertices);
    const std::string nodes =
            options.material
                    ? R"("nodes":[{"name":"grid","mesh":0}],"materials":[{"name":"ground"}],)"
                    : R"("nodes":[{"mesh":0}],)";
    const std::string material = options.material ? R"(,"material":0)" : "";
    const std::string max = std::to_string(options.size);
    const std::string top = options.bumpy ? "1" : "0";
    // Accessors 0 to 2 read one interleaved view at offsets 0, 12 and 24 of the 32-byte vertex;
    // accessor 3 reads the indices, whose view starts where the vertices end.
    const std::string json =
            R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)" + nodes +
            R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},)"
            R"("indices":3)" +
            material + R"(}]}],"buffers":[{"byteLength":)" +
            std::to_string(attributeBytes + indexBytes) + R"(}],"bufferViews":[{"buffer":0,)" +
            R"("byteLength":)" + std::to_string(attributeBytes) +
            R"(,"byteStride":32,"target":34962},{"buffer":0,"byteOffset":)" +
            std::to_string(attributeBytes) + R"(,"byteLength":)" + std::to_string(indexBytes) +
            R"(,"target":34963}],"accessors":[{"bufferView":0,"componentType":5126,"count":)" +
            count + R"(,"type":"VEC3","min":[0,0,0],"max":[)" + max + "," + top + "," + max +
            R"(]},)" + R"({"bufferView":0,"byteOffset":12,"componentType":5126,"count":)" + count +
            R"(,"type":"VEC3"},{"bufferView":0,"byteOffset":24,"componentType":5126,"count":)" +
            count + R"(,"type":"VEC2"},{"bufferView":1,"componentType":5125,"count":)" +
            std::to_string(indices) + R"(,"type":"SCALAR"}]})";
    // GLB chunks must end on a 4-byte boundary, and JSON is padded with spaces: 601 bytes become
    // 604. The binary chunk holds only 4-byte values and needs no padding.
    std::string text = json;
    while (text.size() % 4) text.push_back(' ');
    const std::size_t total = 12 + 8 + text.size() + 8 + attributeBytes + indexBytes;
    std::vector<std::uint8_t> glb;
    glb.reserve(total);
    put32(glb, 0x46546C67);
    put32(glb, 2);
    put32(glb, std::uint32_t(total));
    put32(glb, std::uint32_t(text.size()));
    put32(glb, 0x4E4F534A);
    glb.insert(glb.end(), text.begin(), text.end());
    put32(glb, std::uint32_t(attributeBytes + indexBytes));
    put32(glb, 0x004E4942);
    const auto* a = reinterpret_cast<const std::uint8_t*>(attributes.data());
    glb.insert(glb.end(), a, a + attributeBytes);
    const auto* t = reinterpret_cast<const std::uint8_t*>(triangles.data());
    glb.insert(glb.end(), t, t + indexBytes);
    return glb;
}

} // namespace TarnBench
