#pragma once

#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"
#include "Tarn/Studio/IntegrationUI/Document/ObjectReference.h"

namespace Tarn::Studio::IntegrationUI {

class GeometryItem;

/**
 * Lets a graph-node or POI item name the shape (a geometry item) that is its custom trigger
 * range. Attached to every graph-node and POI item by the AR expansion.
 */
class AppendixARCustomRange final : public Appendix {
public:
    AppendixARCustomRange();

    TARN_DOCUMENT_TYPE(AppendixARCustomRange)
    TypeFactoryBase* typeFactory() const override;
    /// Takes notice of a changed or removed custom range.
    void update() override;

    ObjectReference<GeometryItem> customRange;
};

class AppendixARCustomRangeTypeFactory final
    : public KindTypeFactory<AppendixARCustomRangeTypeFactory, AppendixARCustomRange> {
public:
    static constexpr const char* kName = "AppendixARCustomRange";
};

} // namespace Tarn::Studio::IntegrationUI
