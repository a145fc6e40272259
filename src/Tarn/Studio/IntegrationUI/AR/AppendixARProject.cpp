#include "Tarn/Studio/IntegrationUI/AR/AppendixARProject.h"

#include <nlohmann/json.hpp>

#include "Tarn/Studio/IntegrationUI/AR/ARTemplates.h"
#include "Tarn/Studio/IntegrationUI/AR/RoutePreview.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"

namespace Tarn::Studio::IntegrationUI {

AppendixARProject::AppendixARProject()
    : routing(std::make_unique<RoutePreview>()),
      configurations(std::make_unique<nlohmann::ordered_json>(nlohmann::ordered_json::object())) {}

AppendixARProject::~AppendixARProject() = default;

TypeFactoryBase* AppendixARProject::typeFactory() const {
    return AppendixARProjectTypeFactory::Get();
}

void AppendixARProject::update() { routing->refresh(HostProject()); }

AppendixARProject* AppendixARProject::Of(const Project* project) {
    return project != nullptr
                   ? static_cast<AppendixARProject*>(project->GetAppendix(typeid(AppendixARProject)))
                   : nullptr;
}

Project* AppendixARProject::HostProject() const {
    Identifiable* host = GetHost();
    return host != nullptr ? host->asProject() : nullptr;
}

bool AppendixARProject::globalIndicatorBody(nlohmann::ordered_json& body) const {
    const auto selected = configurations->find("indicatorConfig");
    const auto list = configurations->find("indicatorConfigs");
    if (selected == configurations->end() || !selected->is_string() ||
        selected->get_ref<const std::string&>().empty() || list == configurations->end() ||
        !list->is_array()) {
        return false;
    }
    for (const nlohmann::ordered_json& config : *list) {
        if (!config.is_object()) continue;
        const auto uuid = config.find("uuid");
        if (uuid == config.end() || *uuid != *selected) continue;
        body = PlainTemplateValue(IndicatorTemplateText());
        for (const auto& [key, member] : config.items()) body[key] = member;
        return true;
    }
    return false;
}

} // namespace Tarn::Studio::IntegrationUI
