#pragma once

#include <cstddef>
#include <cstdint>

namespace Tarn {

/**
 * Gives each vertex of an indexed triangle list a colour number 0 to 7 so that the corners of a
 * triangle differ wherever a greedy breadth-first pass over the faces manages it (0 also for a
 * vertex no triangle uses). Lists with as many indices as vertices, and lists the half-edge
 * structure rejects, are numbered by position instead (colorByPosition).
 *
 * Writes vertexCount values into out and answers it; with out null a new array from malloc,
 * owned by the caller, is answered. Index values at or above the vertex count get no entry.
 */
std::uint32_t* colorTriangleVertices(const std::uint16_t* indices, std::size_t count,
                                     std::size_t vertexCount, std::uint32_t* out);
std::uint32_t* colorTriangleVertices(const std::uint32_t* indices, std::size_t count,
                                     std::size_t vertexCount, std::uint32_t* out);

/// Position numbering: every entry 0, then the entry of indices[i] is i mod 16 for each i in
/// turn (the last position of a vertex wins).
std::uint32_t* colorByPosition(const std::uint16_t* indices, std::size_t count,
                               std::size_t vertexCount, std::uint32_t* out);
std::uint32_t* colorByPosition(const std::uint32_t* indices, std::size_t count,
                               std::size_t vertexCount, std::uint32_t* out);

} // namespace Tarn
