#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Impl {
template <typename T, typename Index> struct Feature;
using FeatureD = Feature<double, std::uint32_t>;
} // namespace Tarn::Impl

namespace Tarn::Studio::IntegrationUI {

class GeometryItem;

/// The feature type a shape is shown as: "Point", "MultiPoint", "LineString",
/// "MultiLineString", "Polygon", "MultiPolygon" or "Unknown" (first rule that holds; a point
/// shape of two vertices is tested as lines and areas).
const char* FeatureTypeText(const Tarn::Impl::FeatureD& shape);

/**
 * The vertex list of a geometry item: one row per vertex with its number and its coordinate
 * (east, north and, in the three-component display, height); a coordinate typed over a row
 * moves that vertex there as one history entry ("Shape - Translate Vertex"), at the next flush.
 */
void RenderVertexList(GeometryItem* item);

/// The inspector of a geometry item: identity, its feature type (read-only) and its vertices.
class EditableGeometryItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    GeometryItem* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
