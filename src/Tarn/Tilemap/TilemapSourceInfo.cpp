/*
 * Does the arithmetic between tile numbers, longitude and latitude, plan coordinates and names.
 * tileBounds takes a tile through degrees and a projection to a scene box with corner offsets,
 * while quadKey goes the other way, from a position to a tile and its key. fillPattern puts tile
 * numbers into the templates for addresses and cache files. Rows count from the north, whereas
 * northing grows towards it, so several steps flip a sign.
 */
#include "Tarn/Tilemap/TilemapSourceInfo.h"

#include <algorithm>
#include <cmath>

namespace Tarn {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfWorldX = 20037508.34;
constexpr double kHalfWorldY = 20048966.1;

// index * step is the fraction of the world's width from the west edge: at zoom 1, index 1 gives 0
// degrees and index 2 gives 180.
double TileLongitude(double index, double step) { return (index * step - 0.5) * 360.0; }

// Inverse of the Mercator stretch: index 0 gives about 85.05 degrees, and half way down the
// exponent is 0, so the result is the equator.
double TileLatitude(double index, double step) {
    return 90.0 - std::atan(std::exp(-2.0 * kPi * (0.5 - index * step))) * 360.0 / kPi;
}

} // namespace

void TilemapSourceInfo::webMercator(double longitude, double latitude, double& x,
                                    double& northing) {
    x = longitude * kHalfWorldX / 180.0;
    // At latitude -90 the tangent is 0 and the logarithm minus infinity, so callers must cope with
    // a non-finite northing.
    northing = std::log(std::tan((latitude + 90.0) * kPi / 360.0)) * (180.0 / kPi) * kHalfWorldY /
               180.0;
}

void TilemapSourceInfo::tileBounds(std::int32_t x, std::int32_t y, std::int32_t z, double centre[3],
                                   double halfExtent[3], double southWest[3], double southEast[3],
                                   double northWest[3], double northEast[3],
                                   double elevation) const {
    const double step = 1.0 / std::ldexp(1.0, z);
    const double west = TileLongitude(x, step);
    const double east = TileLongitude(x + 1.0, step);
    const double north = TileLatitude(y, step);
    // The next row lies further south, so y + 1 is the lower edge.
    const double south = TileLatitude(y + 1.0, step);

    // South-west, south-east, north-west, north-east: (scene x, northing).
    double corners[4][2] = {{west, south}, {east, south}, {west, north}, {east, north}};
    for (auto& corner : corners) {
        if (project) {
            project(corner, user);
        } else {
            double mx = 0.0, my = 0.0;
            webMercator(corner[0], corner[1], mx, my);
            corner[0] = mx;
            corner[1] = my;
        }
        corner[1] = -corner[1]; // scene z is the negated northing
    }
    // Each edge is taken from the two corners on its side, which presumes that the projection
    // keeps west left of east and north above south. After the negation north has the smaller z,
    // so minZ comes from the northern corners.
    const double minX = std::min(corners[0][0], corners[2][0]);
    const double maxX = std::max(corners[1][0], corners[3][0]);
    const double minZ = std::min(corners[2][1], corners[3][1]);
    const double maxZ = std::max(corners[0][1], corners[1][1]);
    centre[0] = (minX + maxX) / 2.0;
    centre[1] = elevation;
    centre[2] = (minZ + maxZ) / 2.0;
    halfExtent[0] = (maxX - minX) / 2.0;
    halfExtent[1] = 1e-8;
    halfExtent[2] = (maxZ - minZ) / 2.0;

    double* outputs[4] = {southWest, southEast, northWest, northEast};
    for (int i = 0; i < 4; ++i) {
        // A caller that needs only the box may pass null for corners.
        if (!outputs[i]) continue;
        // Corners are relative to the centre, which keeps them small even when the tile lies far
        // from the origin.
        outputs[i][0] = corners[i][0] - centre[0];
        outputs[i][1] = elevation - centre[1];
        outputs[i][2] = corners[i][1] - centre[2];
    }
}

bool TilemapSourceInfo::quadKey(double longitude, double latitude, std::int32_t zoom,
                                std::string& out) const {
    // Zoom 0 succeeds without touching out, whereas a negative zoom empties it.
    if (zoom == 0) return true;
    if (zoom < 0) {
        out.clear();
        return true;
    }
    if (zoom > 30) return false;
    double x = 0.0, y = 0.0;
    webMercator(longitude, latitude, x, y);
    const double n = std::ldexp(1.0, zoom);
    const double column = std::floor((x - minX) / (maxX - minX) * n);
    // The fraction is turned round because rows start at the top: at zoom 1, a point three
    // quarters across and one quarter up falls in column 1, row 1, which has the key "3".
    const double row = std::floor((1.0 - (y - minY) / (maxY - minY)) * n);
    // Beyond the east or south edge as a quadkey walk sees it; west, north and non-finite
    // positions would otherwise wrap into bogus digits.
    if (!(column >= 0.0 && column < n && row >= 0.0 && row < n)) return false;
    return quadKeyOf(static_cast<std::int64_t>(column), static_cast<std::int64_t>(row), zoom, out);
}

bool TilemapSourceInfo::quadKeyOf(std::int64_t column, std::int64_t row, std::int32_t zoom,
                                  std::string& out) {
    if (zoom <= 0) {
        out.clear();
        return true;
    }
    if (zoom > 30) return false;
    const std::int64_t n = std::int64_t(1) << zoom;
    if (column < 0 || row < 0 || column >= n || row >= n) return false;
    out.assign(static_cast<std::size_t>(zoom), '0');
    // One digit per level, highest bit first: the column bit counts 1 and the row bit 2. Column 3
    // (011) and row 5 (101) at zoom 3 give "213".
    for (std::int32_t level = 0; level < zoom; ++level) {
        const int bit = zoom - 1 - level;
        out[static_cast<std::size_t>(level)] =
                static_cast<char>('0' + ((column >> bit) & 1) + 2 * ((row >> bit) & 1));
    }
    return true;
}

bool TilemapSourceInfo::fillPattern(const std::string& pattern,
                                    const std::array<std::int32_t, 3>& order, std::int32_t x,
                                    std::int32_t y, std::int32_t z, std::string& out,
                                    std::size_t limit) {
    const std::int32_t numbers[3] = {x, y, z};
    out.clear();
    std::size_t mark = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // Tested before "%d", so "%%d" comes out as the text "%d" and uses up no number.
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%'; // an escaped percent sign of the template
            ++i;
        } else if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'd' && mark < 3) {
            // order says which number the next mark takes: with 2, 0, 1 and x 5, y 9, z 4,
            // "/%d/%d/%d.png" becomes "/4/5/9.png". A fourth mark is copied as written.
            const std::int32_t which = order[mark++];
            out += std::to_string(which >= 0 && which < 3 ? numbers[which] : 0);
            ++i;
        } else {
            out += c;
        }
    }
    // An overlong result is emptied rather than cut, since a shortened name could denote another
    // tile.
    if (out.size() > limit) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace Tarn
