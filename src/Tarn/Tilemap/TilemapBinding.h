#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace Tarn {

namespace Coord {
struct CRS;
class Transformer;
} // namespace Coord

class Tilemap;
class TilemapSource;

/**
 * The one record that ties the tile map to the current project: the project it was last
 * refreshed for, the source last handed to the layer, the catalog entries of "EPSG:4326" and of
 * the project's system, the project's origin and the transformer from the project's system to
 * "EPSG:4326" (null when the project has no system).
 *
 * The base-map styles are fetched the first time the layer is active, on a worker thread, and
 * installed by a later refresh once they arrived, so a slow style service never holds a frame.
 * Main thread only.
 */
struct TilemapBinding {
    const void* project = nullptr;
    TilemapSource* source = nullptr;
    const Coord::CRS* wgs84 = nullptr;
    const Coord::CRS* projectCrs = nullptr;
    std::int32_t projectCrsType = 0;
    std::array<double, 3> origin{};
    std::unique_ptr<Coord::Transformer> transformer;

    TilemapBinding();
    ~TilemapBinding();
    TilemapBinding(const TilemapBinding&) = delete;
    TilemapBinding& operator=(const TilemapBinding&) = delete;

    /// The process-wide binding (made on first use).
    static TilemapBinding& Instance();

    /**
     * Keeps the binding up to date with the project (identified by its address, null for none:
     * nothing happens then): starts the style registration the first time the layer is active
     * and no source exists, rebuilds the transformer when the system or origin changed, and on
     * any change of those or of the selected source hands the layer a copy of the selected
     * source's description with the anchor (zoom-13 quadkey of the origin unless the system is of
     * type 0), the projection callback (when a transformer exists) and this binding as its user
     * pointer. A source without a description is skipped. True when the layer got a new
     * description.
     */
    bool refresh(const void* project, const Coord::CRS* crs, std::int32_t crsType,
                 const std::array<double, 3>& origin, Tilemap* layer);

    /// Whether a style registration started by refresh is still running.
    bool isRegistering() const;

private:
    struct Pending;
    std::shared_ptr<Pending> mPending;
    bool mStylesRequested = false;
};

/// Converts a longitude-latitude point in place into the project's plan coordinates with the
/// binding's transformer (inverse direction, both axis orders kept, at the origin's height);
/// without a transformer, or when the conversion fails, the point is left unchanged.
void TilemapProjectionCallback(double* point, void* binding);

} // namespace Tarn
