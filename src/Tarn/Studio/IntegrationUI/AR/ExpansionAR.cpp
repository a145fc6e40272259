#include "Tarn/Studio/IntegrationUI/AR/ExpansionAR.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "Tarn/Logger.h"
#include "Tarn/Studio/IntegrationUI/AR/ARRegistrations.h"
#include "Tarn/Studio/IntegrationUI/AR/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/AR/DownloadListSaver.h"
#include "Tarn/Studio/IntegrationUI/Cloud/TransferPath.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/StagePresets.h"
#include "Tarn/Studio/IntegrationUI/ItemKindNames.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/DeserializerBase.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

/// The AR appendix a project read without one receives: one immutable default configuration
/// of each kind under fixed UUIDs, selected as the project's global ones.
constexpr const char* kDefaultAppendix = R"json({
    "indicatorConfigs": [{"uuid": "IndicatorConfigARAAAAA==", "name": "IndicatorConfigAR (Default)", "immutable": true}],
    "pathFinderConfigs": [{"uuid": "PathFinderConfigARAAAA==", "name": "PathFinderConfig (Default)", "immutable": true,
        "layers": [{"layer": "Sector", "checkRegion": false, "checkLOS": false},
                   {"layer": "Object", "checkRegion": false, "checkLOS": false}]}],
    "poiConfigs": [{"uuid": "POIConfigARAAAAAAAAAAA==", "name": "POIConfig (Default)", "immutable": true}],
    "indicatorConfig": "IndicatorConfigARAAAAA==",
    "pathFinderConfig": "PathFinderConfigARAAAA==",
    "poiConfig": "POIConfigARAAAAAAAAAAA==",
    "poiStyle": {"name": "POIStyle (Default)", "immutable": true},
    "fsm": {},
    "misc": {}
})json";

/// A stage for a tour: a semantic "Custom Range" area, routes, the tour and its 3-D objects.
constexpr const char* kTourStagePreset = R"json({
    "id": 1, "name": "Stage (Tour)", "itemType": 0, "usage": 1,
    "layers": [
        {"id": 2, "name": "Custom Range", "itemType": 1, "immutable": true, "stage": 1,
         "layerType": 3, "color": [0.5, 0.5, 1.0], "usage": 1, "items": []},
        {"id": 3, "name": "Route", "itemType": 1, "immutable": true, "stage": 1,
         "layerType": 5, "color": [0.75, 1.0, 0.25], "items": []},
        {"id": 4, "name": "Tour", "itemType": 1, "immutable": true, "stage": 1,
         "layerType": 100, "color": [0.25, 1.0, 0.75], "items": [],
         "appendices": [{"type": "TourAR", "immutable": true, "courses": [],
                         "active.indoor": true, "active.nextstep": false,
                         "active.turnspot": false, "active.ground": false}]},
        {"id": 5, "name": "3D Object", "itemType": 1, "immutable": true, "stage": 1,
         "layerType": 1, "color": [1.0, 0.5, 0.25], "items": []}
    ],
    "appendices": [{"type": "AppendixARStage"}]
})json";

} // namespace

ExpansionAR::ExpansionAR() {
    ItemKindNames::RegisterAR();
    RegisterARLayerTypes();
    RegisterStagePreset("Stage (Tour)", kTourStagePreset);
}

void ExpansionAR::onProjectInflated(Project* project) {
    if (project == nullptr) return;
    if (project->GetAppendix(typeid(AppendixARProject)) == nullptr) {
        Appendix* appendix = project->GetOrCreateAppendix(typeid(AppendixARProject));
        if (appendix == nullptr) {
            Logger::Instance().Log(4, "Loader::Deserialize() -> invalid format");
            return;
        }
        const nlohmann::json value = nlohmann::json::parse(kDefaultAppendix);
        Provider provider;
        provider.Reset(project, ResolveMode::Upsert);
        DeserializerBase* reader = appendix->typeFactory() != nullptr
                                           ? appendix->typeFactory()->deserializer(1, 0)
                                           : nullptr;
        if (reader == nullptr || !reader->deserialize(appendix, &value, &provider, nullptr) ||
            provider.Failed()) {
            Logger::Instance().Log(4, "Loader::Deserialize() -> invalid format");
        }
    }
    std::error_code error;
    if (!project->path.empty() && !std::filesystem::exists(DownloadListPath(project->path), error)) {
        DownloadListSaver::Save(project);
    }
}

void ExpansionAR::onProjectSaved(Project* project) { DownloadListSaver::Save(project); }

// The expansion and everything it registers exist before the program entry runs, so the first
// project already hears of them. The library asks the linker to keep this unit (see its
// CMakeLists.txt): nothing else refers to it.
extern "C" const bool tarnExpansionARRegistered = RegisterExpansionAR() != nullptr;

ExpansionAR* RegisterExpansionAR() {
    static ExpansionAR* const expansion = [] {
        RegisterConfigurationsAR();
        RegisterAppendixARProject();
        RegisterObjectAppendicesAR();
        RegisterEditablesAR();
        return ExpansionRegistry::Instance().Register<ExpansionAR>("AR");
    }();
    return expansion;
}

} // namespace Tarn::Studio::IntegrationUI
