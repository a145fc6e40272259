#pragma once

#include "Tarn/Studio/IntegrationUI/Document/ItemPlannable.h"
#include "Tarn/Studio/IntegrationUI/Document/KeptText.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Plan {
class Shape;
}

namespace Tarn::Impl {
template <typename T, typename Index> struct Feature;
using FeatureD = Feature<double, std::uint32_t>;
}

namespace Tarn::Studio::IntegrationUI {

/// A point set, polyline or area drawn in the plan views; its geometry is its plan shape.
class GeometryItem : public ItemPlannable {
public:
    GeometryItem() { itemType = kItemTypeGeometry; }
    ~GeometryItem() override;

    TARN_DOCUMENT_TYPE(GeometryItem)
    TARN_DOCUMENT_KIND(GeometryItem)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "Geometry"; }
    /// Creates the plan shape (an empty area) owned by the item, when missing.
    void initialize() override;
    /// Tells every object linked to this geometry that it changed.
    void notifyDependents() override;
    Plan::Object* planObject() override;
    using ItemPlannable::planObject;

    Plan::Shape* GetPlanShape() const { return mShape; }
    /// Pending 0x10: records a content change and marks the plan shape changed, so that its
    /// box and triangles are rebuilt.
    void update() override;
    /// The shape's outline in white lines (brighter under the pointer), then the marker glyph
    /// (modes 3 and 4 only).
    void drawLinkMarker(DrawList& drawList, std::uint32_t flags) override;
    /// The item's shape record (vertices, triangles, segments, kind bits).
    static Tarn::Impl::FeatureD& GetShapeData(GeometryItem& item);

    /// The properties an imported GeoJSON feature carried beyond what the editor writes itself,
    /// as the text of a JSON object (empty: none), in the feature's order; an export writes them
    /// back.
    KeptText featureProperties;
    /// The feature's "id" as it was written (the JSON text of a string or a number; empty:
    /// none); an export writes it back.
    KeptText featureId;

private:
    Plan::Shape* mShape = nullptr; // owned
};

class GeometryItemTypeFactory final
    : public KindTypeFactory<GeometryItemTypeFactory, GeometryItem> {
public:
    static constexpr const char* kName = "GeometryItem";
    /// A new geometry item created in the layer (null: the source's own) through an
    /// "Item - Add" command run at once, named `name`, with a copy of the source's plan shape;
    /// null when there is no layer or it refuses geometry items.
    Identifiable* cloneItem(Identifiable& source, Layer* layer,
                            const std::string& name) const override;
};

} // namespace Tarn::Studio::IntegrationUI
