#include "Tarn/Studio/IntegrationUI/AR/AppendixARStage.h"

#include <nlohmann/json.hpp>

#include "Tarn/Studio/IntegrationUI/AR/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/AR/IndicatorConfigAR.h"
#include "Tarn/Studio/IntegrationUI/AR/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/AR/POIConfigAR.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"

namespace Tarn::Studio::IntegrationUI {

AppendixARStage::AppendixARStage() {
    state |= kAlwaysDrawOverlay;
}

AppendixARStage::~AppendixARStage() = default;

TypeFactoryBase* AppendixARStage::typeFactory() const {
    return AppendixARStageTypeFactory::Get();
}

PathFinderConfigAR* EffectivePathFinderConfig(const Stage* stage) {
    if (stage == nullptr) return nullptr;
    const auto* own = static_cast<const AppendixARStage*>(stage->GetAppendix(typeid(AppendixARStage)));
    if (own != nullptr && own->pathFinderConfig.isValid()) return own->pathFinderConfig.target;
    const AppendixARProject* project = AppendixARProject::Of(stage->GetOwner());
    return project != nullptr ? project->GlobalPathFinderConfig() : nullptr;
}

bool AssignAsset(AssetReference& reference, Asset* asset) {
    if (reference.asset == asset) {
        return false;
    }
    reference.Set(asset);
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
