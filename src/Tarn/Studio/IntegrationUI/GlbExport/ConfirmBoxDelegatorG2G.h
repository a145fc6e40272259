#pragma once

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

#include "g2g/GlbExportOptions.h"

namespace Tarn::Studio::IntegrationUI {

class Layer;
class Stage;

/**
 * "Export A Stage As 3D Format": a stage and, per Shape layer, whether and how (fill, stroke,
 * wall, volume) it goes into a GLB file, with the layer distance and the saturation. On
 * confirmation it asks for the file to save ("glb"); the request's callback holds the stage and
 * a copy of the settings and runs the GLB export.
 */
class ConfirmBoxDelegatorG2G : public ConfirmBoxDelegatorBase {
public:
    ConfirmBoxDelegatorG2G();

    void onRender() override;
    void onClose(int result) override;
    bool isConfirmEnabled() override;
    const char* title() override { return "Export A Stage As 3D Format"; }
    const char* icon() override { return kIconPathFinding; }

    /// Chooses the stage and rebuilds the layer entries: one per layer in stage order, ticked
    /// for a visible Shape layer, style Fill, the layer's colour in linear light.
    void chooseStage(Stage* chosen);
    /// sRGB to linear light, per component.
    static float LinearFromSRGB(float c);

    g2g::GlbExportOptions settings;
    Stage* stage = nullptr;

private:
    /// The layer of entry i when the stage still has it.
    Layer* layerOf(std::size_t i) const;
};

} // namespace Tarn::Studio::IntegrationUI
