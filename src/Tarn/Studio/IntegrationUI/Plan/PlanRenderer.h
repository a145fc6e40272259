#pragma once

#include <utility>
#include <vector>

#include "Tarn/Plan/RendererImpl.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanDisplaySettings.h"

namespace Tarn::Studio::IntegrationUI {

class DocumentContext;
class Layer;

/**
 * The editor's plan drawing: the default drawing with every object in its layer's colours,
 * objects of stages other than the current one faded. Nested object styles of one layer push the
 * colours once and pop them at the outer end.
 */
class PlanRenderer : public Plan::RendererImpl {
public:
    PlanRenderer(Plan::Plan& plan, DocumentContext& document);
    ~PlanRenderer() override;

    /// The engine's view set-up, then the single-kind flag from the selection's kind mask.
    void beginView(const Plan::PlanView& view) override;
    /// Pushes the object's layer colours (7 entries) unless the innermost style is its layer's
    /// already (then only counted, 0); 0 for an object without a layer.
    int beginObjectStyle(Plan::Object* object, const Plan::ObjectDrawStyle& style,
                         DrawList* list) override;
    /// Pops the layer colours when the outermost style of that layer ends (7), else 0.
    int endObjectStyle() override;

    /// The projection of the view being drawn, as window pixels (x, y) and depth.
    filament::math::double3 project(const filament::math::double3& world) const;
    /// A window point with its depth (as `project` gives it) back into the world.
    filament::math::double3 unproject(const filament::math::double3& screen) const;

    DocumentContext* document; ///< not owned
    /// The preference's settings of the frame being drawn (the delegator hands them in).
    PlanDisplaySettings settings;
    /// The selection holds objects of one kind only: clone previews and drag trails are drawn.
    bool singleKindSelection = true;
    std::vector<std::pair<Layer*, int>> layerStyles;
};

} // namespace Tarn::Studio::IntegrationUI
