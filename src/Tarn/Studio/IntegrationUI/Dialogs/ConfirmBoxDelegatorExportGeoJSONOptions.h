#pragma once

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ExporterGeoJSON.h"

#include <array>
#include <functional>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

class Project;
class Stage;

/**
 * "Export GeoJSON": what to export. With a chosen stage, the ticked layers of that stage (only
 * Shape, Symbol, Route and Labeling layers are offered) go into one file; with "All", every
 * stage's layers whose layer hint is ticked go into one file per stage. On closing, whatever
 * the result, `options.lists` and `options.allStages` are filled and the callback gets the
 * dialog and the result.
 */
class ConfirmBoxDelegatorExportGeoJSONOptions : public ConfirmBoxDelegatorBase {
public:
    using Callback = std::function<void(ConfirmBoxDelegatorExportGeoJSONOptions&, int)>;
    static constexpr int kLayerHintCount = 10;

    /// Starts from the current project: its CRS as target, "Export as-is" when it has none.
    explicit ConfirmBoxDelegatorExportGeoJSONOptions(Callback callback);

    void onRender() override;
    void onClose(int result) override;
    const char* title() override;
    const char* icon() override { return kIconExport; }

    /// Chooses a stage (null: all); a different stage starts with every layer switched on.
    void chooseStage(Stage* chosen);
    /// Whether a layer of this type can be exported on its own (Shape, Symbol, Route, Labeling).
    static bool IsExportableLayerType(int layerType);
    /// Fills the lists and the all-stages flag from the choices, over the project's stages.
    void fillLists(const Project* project);

    ExportGeoJSONOptions options;
    std::array<bool, kLayerHintCount> layerHints{false, true, true, true, true,
                                                 true,  true, true, true, true};
    Stage* stage = nullptr;          ///< the chosen stage; null: all stages
    std::vector<bool> layerSwitches; ///< one per layer of the chosen stage, in stage order

private:
    Callback mCallback;
};

} // namespace Tarn::Studio::IntegrationUI
