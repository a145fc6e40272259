#pragma once

namespace Tarn::Studio::IntegrationUI {

class Project;

/**
 * The POI tools of the scene menu, drawn inside it while only POIs are selected: the category
 * (from the catalogue's bookmarked and recently picked categories), automatic linking to the
 * areas of a layer, and unlinking. Nothing is drawn without a project.
 */
void RenderPOIToolMenu(Project* project);

} // namespace Tarn::Studio::IntegrationUI
