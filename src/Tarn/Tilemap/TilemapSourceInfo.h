#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Tarn {

/**
 * What the tile machinery knows of one raster tile service: the world square in Web-Mercator
 * metres, the zoom range, the tile size, the two address patterns and how tile numbers fill them.
 *
 * Tiles are addressed in the web-map scheme: zoom z, column x from the west, row y from the north,
 * 2^z columns and rows over the world square. Scene coordinates are metres with x to the east,
 * y up and z to the south (z is the negated northing); tiles lie at elevation 0.
 *
 * A pattern holds the places to fill as "%d" marks; `fillPattern` replaces exactly those marks,
 * in order, and copies every other character (percent-encoded addresses included) unchanged, so a
 * pattern is never used as a printf format.
 */
struct TilemapSourceInfo {
    /// Converts a point given as longitude and latitude (degrees) in place into the scene x and
    /// the northing (metres).
    using ProjectFunction = void (*)(double* point, void* user);

    double minX = -20037508.34;
    double minY = -20048966.1;
    double maxX = 20037508.34;
    double maxY = 20048966.1;
    double radius = 6378137.0;
    std::int32_t minZoom = 0;
    std::int32_t maxZoom = 21;
    /// Quadkey of the tile that bounds the tile map; empty for the whole world.
    std::string anchor;
    bool flag = true;
    std::int32_t tileSize = 512;
    std::int32_t count = 3;
    /// Path of a tile's cache file with three "%d" marks.
    std::string cachePattern;
    /// Address of a tile image with its "%d" marks.
    std::string urlPattern;
    /// For each "%d" of both patterns in turn, the tile number filling it: 0 column, 1 row, 2 zoom.
    std::array<std::int32_t, 3> order{2, 0, 1};
    ProjectFunction project = nullptr;
    void* user = nullptr;

    /// Both patterns are set.
    bool isValid() const { return !urlPattern.empty() && !cachePattern.empty(); }

    /**
     * The box of tile (x, y) at zoom z in the scene, as centre and half-extents, and each corner
     * asked for (south-west, south-east, north-west, north-east) as an offset from the centre.
     * Corners go through `project` when it is set, else through Web Mercator.
     */
    void tileBounds(std::int32_t x, std::int32_t y, std::int32_t z, double centre[3],
                    double halfExtent[3], double southWest[3] = nullptr,
                    double southEast[3] = nullptr, double northWest[3] = nullptr,
                    double northEast[3] = nullptr, double elevation = 0.0) const;

    /**
     * The quadkey of the tile holding the point at the zoom: one digit a level, coarsest first.
     * Zoom 0 leaves `out` untouched and zoom below 0 empties it (both true). False when the
     * point's tile lies beyond the east or south edge, or (unlike a bare quadkey walk) beyond the
     * west or north edge or at a non-finite position.
     */
    bool quadKey(double longitude, double latitude, std::int32_t zoom, std::string& out) const;

    /// The quadkey of tile (column, row) at zoom z: one digit a level, coarsest first, each "0"
    /// plus the column's bit of that level plus twice the row's bit; empty for zoom 0 or below.
    /// False when column or row lies outside 0 to 2^z - 1 (or z above 30).
    static bool quadKeyOf(std::int64_t column, std::int64_t row, std::int32_t zoom,
                          std::string& out);

    /// The pattern with its "%d" marks filled by the tile numbers in `order`'s order; false (and
    /// `out` emptied) when the result would not fit `limit` bytes.
    static bool fillPattern(const std::string& pattern, const std::array<std::int32_t, 3>& order,
                            std::int32_t x, std::int32_t y, std::int32_t z, std::string& out,
                            std::size_t limit = 255);

    /// Web-Mercator metres of a point given in degrees, with the northing scaled to the Y bounds.
    static void webMercator(double longitude, double latitude, double& x, double& northing);
};

} // namespace Tarn
