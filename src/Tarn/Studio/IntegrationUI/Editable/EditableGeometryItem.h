#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Editable/EditableBase.h"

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

/// The inspector of a geometry item: identity and its feature type (read-only).
class EditableGeometryItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    GeometryItem* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
