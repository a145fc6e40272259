#pragma once

namespace Tarn::Studio::IntegrationUI {

class AnnotationItem;

/**
 * The editor of the current labeling template in the labeling mode's panel: class id,
 * elevation and size, colour, and "Remove Template", which takes the template out of the
 * project's list and clears the current template (the object stays in the project).
 */
void RenderClassIdAndElevation(AnnotationItem* item);

} // namespace Tarn::Studio::IntegrationUI
