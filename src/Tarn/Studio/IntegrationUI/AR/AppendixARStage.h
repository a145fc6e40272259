#pragma once

#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetReference.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"
#include "Tarn/Studio/IntegrationUI/Document/ObjectReference.h"

namespace Tarn::Studio::IntegrationUI {

class IndicatorConfigAR;
class POIConfigAR;

/**
 * The AR data of a stage: configurations that override the project's global ones for this
 * stage (unset: use the global one), and the stage's base-map model, image-based light and
 * height field assets. Attached to every stage by the AR expansion.
 *
 * The path-finder configuration is kept as the UUID text it was read as.
 */
class AppendixARStage final : public Appendix {
public:
    AppendixARStage();
    ~AppendixARStage() override;

    TARN_DOCUMENT_TYPE(AppendixARStage)
    TypeFactoryBase* typeFactory() const override;

    ObjectReference<IndicatorConfigAR> indicatorConfig;
    /// "pathFinderConfig" as read ("" = use the global one).
    std::unique_ptr<nlohmann::ordered_json> pathFinderConfig;
    ObjectReference<POIConfigAR> poiConfig;
    AssetReference map; ///< an asset of kind Model (3)
    AssetReference ibl; ///< an asset of kind IBL (2)
    AssetReference hf;  ///< an asset of kind Height Field (10)
    bool mapActive = true;
};

class AppendixARStageTypeFactory final
    : public KindTypeFactory<AppendixARStageTypeFactory, AppendixARStage> {
public:
    static constexpr const char* kName = "AppendixARStage";
};

/// Points an asset reference at the asset; false (nothing changed) when it already points there.
bool AssignAsset(AssetReference& reference, Asset* asset);

} // namespace Tarn::Studio::IntegrationUI
