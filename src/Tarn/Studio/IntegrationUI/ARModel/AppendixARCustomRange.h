#pragma once

#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"
#include "Tarn/Studio/IntegrationUI/Document/ObjectReference.h"

namespace Tarn::Studio::IntegrationUI {

class GeometryItem;

/**
 * Lets a graph-node or POI item name the shape (a geometry item) that is its custom trigger
 * range. Attached to every graph-node and POI item by the AR expansion. While its host is
 * selected the plan views outline the range (DrawCustomRangeHighlight).
 */
class AppendixARCustomRange final : public Appendix {
public:
    AppendixARCustomRange();

    TARN_DOCUMENT_TYPE(AppendixARCustomRange)
    TypeFactoryBase* typeFactory() const override;
    /// Takes notice of a changed or removed custom range.
    void update() override;
    /// While a custom range is set: its item may change or go.
    bool watchesOthers() const override { return customRange.record != nullptr; }
    /// The custom range of a selected host.
    void drawViewOverlay(DrawList& canvas) override;
    void drawOverlay(double time, SceneVisitor& visitor) override;
    /// The range is set, alive and shown.
    bool isValid() const override;
    /**
     * An inactive appendix; or a POI host that is a route destination (a non-zero usage word)
     * without a usable custom range.
     */
    bool hasIssue() const override;

    ObjectReference<GeometryItem> customRange;
};

class AppendixARCustomRangeTypeFactory final
    : public KindTypeFactory<AppendixARCustomRangeTypeFactory, AppendixARCustomRange> {
public:
    static constexpr const char* kName = "AppendixARCustomRange";
};

} // namespace Tarn::Studio::IntegrationUI
