/*
 * Gives the path-finder and POI style members real JSON values from the start, so code may
 * dereference them before a project is read: an empty text, an empty array and a JSON null. The
 * global configuration getters share one filter over the raw pointers and evaluate it again on
 * each call.
 */
#include "Tarn/Studio/IntegrationUI/AR/AppendixARProject.h"

#include <nlohmann/json.hpp>

#include "Tarn/Studio/IntegrationUI/AR/ConfigurationPrototypes.h"
#include "Tarn/Studio/IntegrationUI/AR/IndicatorConfigAR.h"
#include "Tarn/Studio/IntegrationUI/AR/POIConfigAR.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableBinding.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

template <class T>
T* IfAliveAndVisible(T* object) {
    return IsAliveAndVisible(object) ? object : nullptr;
}

} // namespace

AppendixARProject::AppendixARProject()
    : pathFinderConfig(std::make_unique<nlohmann::ordered_json>("")),
      pathFinderConfigs(std::make_unique<nlohmann::ordered_json>(nlohmann::ordered_json::array())),
      poiStyle(std::make_unique<nlohmann::ordered_json>(nullptr)),
      misc(ConfigurationPrototypes::Instance().Clone(typeid(AppendixARProjectMisc))) {}

AppendixARProject::~AppendixARProject() = default;

TypeFactoryBase* AppendixARProject::typeFactory() const {
    return AppendixARProjectTypeFactory::Get();
}

// A null result does not clear indicatorConfig: the pointer stays set, and a later call returns it
// again once the object passes the check.
IndicatorConfigAR* AppendixARProject::GlobalIndicatorConfig() const {
    return IfAliveAndVisible(indicatorConfig);
}

POIConfigAR* AppendixARProject::GlobalPOIConfig() const { return IfAliveAndVisible(poiConfig); }

} // namespace Tarn::Studio::IntegrationUI
