#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace Tarn::Studio::IntegrationUI {

/// The built-in template of the indicator configuration (its members with their defaults; keys
/// may carry editor markers after "$$" or "##").
std::string_view IndicatorTemplateText();
/// The built-in template of the POI configuration.
std::string_view POITemplateText();
/// The built-in template of the navigation app's "misc" settings.
std::string_view MiscTemplateText();

/**
 * The template as stored in a project file: every key cut before its first "$$" or "##" marker,
 * and list elements marked "//template" (which only describe new elements) left out.
 */
nlohmann::ordered_json PlainTemplateValue(std::string_view templateText);

} // namespace Tarn::Studio::IntegrationUI
