#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace Tarn::Impl {
template <typename T, typename Index> struct Feature;
using FeatureD = Feature<double, std::uint32_t>;
} // namespace Tarn::Impl

namespace Tarn::Studio::IntegrationUI {

class GeometryItem;
class Identifiable;
class Item;
class Layer;

// The shape edit operations behind the plan view's shape menu: each turns a selection of
// geometry items into new geometry as one history entry (one command batch). Selections are the
// selected objects in selection order; objects that do not qualify are skipped silently. Batch
// names are localization keys, icons UTF-8 icon-font characters. Main thread only.

/// Where the shape operations put new geometry items.
struct ShapeOperationTarget {
    Layer* layer = nullptr; ///< new items go here, sources are removed from here; not owned
    std::string itemName;   ///< the name of every new item
    std::function<void(GeometryItem*)> onCreated; ///< called for each new item; may be empty
};

/// Appends the shape record of every selected geometry item, in selection order.
void CollectShapeData(const ShapeOperationTarget& target,
                      std::vector<const Tarn::Impl::FeatureD*>& shapes,
                      std::span<Identifiable* const> selection);

/**
 * In one batch: a new geometry item in the target layer for every result of the lines or
 * polygons kind (others are dropped), in result order, then the removal of every distinct
 * source item from the target layer, in source order; all executed at once. When the target
 * layer takes no geometry items, nothing is created and the sources stay.
 */
void CommitShapeOperation(const ShapeOperationTarget& target,
                          const std::vector<Tarn::Impl::FeatureD>& results, const char* batchKey,
                          const char* icon, std::span<Identifiable* const> sources);
void CommitShapeOperation(const ShapeOperationTarget& target,
                          const std::vector<Tarn::Impl::FeatureD>& results, const char* batchKey,
                          const char* icon, std::span<Item* const> sources);

/**
 * "Shape - Cascade": every selected geometry item with more than one part becomes one item per
 * part (a point set of more than two vertices or a lines shape: one part per segment; a polygon
 * shape with several outer rings: one per ring with its holes), then the source is removed.
 * False, and no batch, when no item has more than one part.
 */
bool CascadeShapes(const ShapeOperationTarget& target, std::span<Identifiable* const> selection);

/**
 * "Shape - Division": cuts every selected parallelogram (one outer ring of four vertices whose
 * opposite sides are parallel) into n x m pieces along its sides (n along P0-P1, m along P0-P3);
 * counts below 1 count as 1. Items whose division gives no pieces, or fails, stay as they are.
 */
void DivideShape(const ShapeOperationTarget& target, std::span<Identifiable* const> selection,
                 std::int32_t n, std::int32_t m);

/**
 * Unites the shapes of the geometry items and commits the union (one result per part with
 * `split`) in place of the items. False, with nothing recorded, when the union fails (logged)
 * or gives nothing.
 */
bool UniteShapes(const ShapeOperationTarget& target, const char* batchKey, const char* icon,
                 std::span<Item* const> items, bool split);

/// The overlays of shapes: the union, or the intersection, difference (the first shape minus
/// the others) and symmetric difference of the shapes in order.
enum class ShapeOverlay { Union, Intersection, Difference, SymmetricDifference };

/// UniteShapes with another overlay; the same results and failures.
bool OverlayShapes(const ShapeOperationTarget& target, ShapeOverlay overlay, const char* batchKey,
                   const char* icon, std::span<Item* const> items, bool split);

/**
 * Queues for the next flush, in one batch, a translation of every selected geometry item that
 * brings the corner of its box with the smallest x, smallest y and largest z to the origin.
 */
void OriginateShapes(const char* batchKey, const char* icon,
                     std::span<Identifiable* const> selection);

/**
 * Queues for the next flush, in one batch, a translation of every selected geometry item along
 * one axis (0 x, 2 z) that lines its box up with the common box of all of them: `side` -1 the
 * low sides, 0 the centres, +1 the high sides. Items without a finite box are left out; an
 * empty selection records nothing.
 */
void AlignShapes(const char* batchKey, const char* icon, std::span<Identifiable* const> selection,
                 int side, int axis);

/// The parameters of a buffer of shapes (the buffer dialog's fields).
struct BufferParameters {
    float distance = 0.1f;
    std::int32_t endCapStyle = 2;    ///< 1 round, 2 butt, 3 square
    std::int32_t joinStyle = 2;      ///< 1 round, 2 mitre, 3 bevel
    std::int32_t segmentQuality = 1; ///< 1 low, 2 medium, 3 high
    bool outline = false;            ///< buffer the outlines of areas, not the areas
    bool singleSided = false;
    bool separate = true; ///< one result per input shape
};

/**
 * "Shape - Buffer": grows every selected geometry item by the distance in the ground plane and
 * commits the results in place of the items (one batch). With `outline`, lines are taken as
 * they are and areas as their closed outlines; other shapes are left out. False, with nothing
 * recorded, when the geometry engine fails (logged) or nothing results.
 */
bool BufferShapes(const ShapeOperationTarget& target, std::span<Identifiable* const> selection,
                  const BufferParameters& parameters);

/// "Item - Move": moves every selected item that the target layer accepts to the end of the
/// target layer, executed at once.
void MoveItems(std::span<Identifiable* const> selection, Layer* target);

} // namespace Tarn::Studio::IntegrationUI
