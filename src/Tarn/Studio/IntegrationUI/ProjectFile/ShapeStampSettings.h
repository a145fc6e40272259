#pragma once

#include "Tarn/Studio/IntegrationUI/ProjectFile/ShapeTemplateLibrary.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * The process-wide settings of shape stamping (interaction mode 4): the index of the chosen
 * template (`current`, -1 for none), the template list and the fill options, with
 * `currentTemplate()` the chosen entry or null. The Stamp Shape panel edits them; the plan
 * delegator reads them for the preview and the commit. They are the shape template library's
 * record, so the built-in templates and those loaded later are the ones offered; they are saved
 * neither with the project nor with the preferences. `ShapeStampSettings::Get()` is the one
 * instance, created on first use.
 */
using ShapeStampSettings = ShapeTemplateLibrary;

} // namespace Tarn::Studio::IntegrationUI
