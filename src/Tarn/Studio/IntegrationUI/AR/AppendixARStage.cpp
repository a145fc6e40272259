/*
 * Sets up the AR data of a stage with its overlay drawing flag on and an empty path-finder text.
 * AssignAsset compares pointers before it calls Set, so assigning the same asset again does not
 * touch the reference.
 */
#include "Tarn/Studio/IntegrationUI/AR/AppendixARStage.h"

#include <nlohmann/json.hpp>

#include "Tarn/Studio/IntegrationUI/AR/IndicatorConfigAR.h"
#include "Tarn/Studio/IntegrationUI/AR/POIConfigAR.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"

namespace Tarn::Studio::IntegrationUI {

AppendixARStage::AppendixARStage()
    : pathFinderConfig(std::make_unique<nlohmann::ordered_json>("")) {
    state |= kAlwaysDrawOverlay;
}

AppendixARStage::~AppendixARStage() = default;

TypeFactoryBase* AppendixARStage::typeFactory() const {
    return AppendixARStageTypeFactory::Get();
}

bool AssignAsset(AssetReference& reference, Asset* asset) {
    if (reference.asset == asset) {
        return false;
    }
    reference.Set(asset);
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
