/*
 * Gives access to a project's AR settings and keeps its route preview current. Of() leads from a
 * project to its appendix, and HostProject() leads back to the project that update() passes to the
 * preview. The global getters test their unowned pointers on each call, so a configuration that is
 * no longer alive and visible comes back as null.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"

#include <nlohmann/json.hpp>

#include "Tarn/Studio/IntegrationUI/ARModel/ConfigurationPrototypes.h"
#include "Tarn/Studio/IntegrationUI/ARModel/IndicatorConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/RoutePreview.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableBinding.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

template <class T> T* IfAliveAndVisible(T* object) {
    return IsAliveAndVisible(object) ? object : nullptr;
}

} // namespace

// The misc prototype must be registered before an appendix is constructed, or misc starts out
// null.
AppendixARProject::AppendixARProject()
    : misc(ConfigurationPrototypes::Instance().Clone(typeid(AppendixARProjectMisc))),
      routing(std::make_unique<RoutePreview>()) {}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
AppendixARProject::~AppendixARProject() = default;

TypeFactoryBase* AppendixARProject::typeFactory() const {
    return AppendixARProjectTypeFactory::Get();
}

IndicatorConfigAR* AppendixARProject::GlobalIndicatorConfig() const {
    return IfAliveAndVisible(indicatorConfig);
}

POIConfigAR* AppendixARProject::GlobalPOIConfig() const { return IfAliveAndVisible(poiConfig); }

PathFinderConfigAR* AppendixARProject::GlobalPathFinderConfig() const {
    return IfAliveAndVisible(pathFinderConfig);
}

// Without a project as host, the preview is refreshed with null.
void AppendixARProject::update() { routing->refresh(HostProject()); }

AppendixARProject* AppendixARProject::Of(const Project* project) {
    return project != nullptr ? static_cast<AppendixARProject*>(
                                        project->GetAppendix(typeid(AppendixARProject)))
                              : nullptr;
}

Project* AppendixARProject::HostProject() const {
    Identifiable* host = GetHost();
    return host != nullptr ? host->asProject() : nullptr;
}

} // namespace Tarn::Studio::IntegrationUI
